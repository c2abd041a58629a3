// The microphone through Qt Multimedia, built as a module of its own (see
// src/CMakeLists.txt): Qt Multimedia and its sound libraries are loaded only
// when the first narration is recorded. It links nothing of the program.
#include "services/cinema/audio_recorder.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>
#include <stdexcept>

namespace {

class MediaAudioRecorder final : public AudioRecorder {
public:
    bool hasPermission() override
    {
        // Qt 6.4 has no permission API; on the desktop a present input
        // device is what decides whether recording can work.
        return !QMediaDevices::audioInputs().isEmpty();
    }

    void start(const QString& path) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            throw std::runtime_error("no audio input");
        m_input = std::make_unique<QAudioInput>(device);
        m_recorder = std::make_unique<QMediaRecorder>();
        m_session = std::make_unique<QMediaCaptureSession>();
        m_session->setAudioInput(m_input.get());
        m_session->setRecorder(m_recorder.get());
        QMediaFormat format(QMediaFormat::Wave);
        format.setAudioCodec(QMediaFormat::AudioCodec::Wave);
        m_recorder->setMediaFormat(format);
        m_recorder->setAudioSampleRate(44100);
        m_recorder->setAudioChannelCount(1);
        m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
        m_path = path;
        m_recorder->record();
        if (m_recorder->error() != QMediaRecorder::NoError)
            throw std::runtime_error(m_recorder->errorString().toStdString());
    }

    void stop(std::function<void(std::optional<QString>)> done) override
    {
        if (!m_recorder || m_recorder->recorderState() == QMediaRecorder::StoppedState) {
            done(std::nullopt);
            return;
        }
        auto answered = std::make_shared<bool>(false);
        QObject::connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, m_recorder.get(),
                         [this, done, answered](QMediaRecorder::RecorderState state) {
                             if (state != QMediaRecorder::StoppedState || *answered)
                                 return;
                             *answered = true;
                             const QUrl actual = m_recorder->actualLocation();
                             done(actual.isLocalFile() ? actual.toLocalFile() : m_path);
                         });
        m_recorder->stop();
    }

    void release() override
    {
        if (m_recorder)
            m_recorder->stop();
        m_session.reset();
        m_recorder.reset();
        m_input.reset();
    }

private:
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QString m_path;
};

} // namespace

extern "C" Q_DECL_EXPORT AudioRecorder* bilvaroMakeAudioRecorder()
{
    return new MediaAudioRecorder;
}
