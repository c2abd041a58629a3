#include "data/repository_executor.h"

RepositoryExecutor::RepositoryExecutor()
{
    // One thread that never expires: tasks of equal priority run in FIFO order
    // on the same thread for the executor's whole life.
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
    m_pool.setObjectName(QStringLiteral("repository"));
    run([this] { m_worker = QThread::currentThread(); }).waitForFinished();
}

RepositoryExecutor::~RepositoryExecutor()
{
    m_pool.waitForDone();
}

void RepositoryExecutor::waitForIdle()
{
    run([] {}).waitForFinished();
}
