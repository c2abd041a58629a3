/*
 * Answers each deployment value from two layers: an environment variable read at run time and,
 * behind it, a macro of the same name fixed at compile time. The preprocessor block gives a
 * fallback to each macro the build leaves undefined, and the accessors pass name and macro to one
 * shared helper that picks between them. Nothing is cached, so a change to the process environment
 * shows up at the next call.
 */
#include "utils/constants_deployment.h"

#include <QtGlobal>

#ifndef BILVARO_SUPABASE_URL
// The guard lets a definition from the build win. Such a definition has to expand to a quoted
// string, because it is handed on as const char*.
#define BILVARO_SUPABASE_URL ""
#endif
#ifndef BILVARO_SUPABASE_ANON_KEY
#define BILVARO_SUPABASE_ANON_KEY ""
#endif
#ifndef BILVARO_DEFAULT_AUTHOR
#define BILVARO_DEFAULT_AUTHOR ""
#endif
#ifndef BILVARO_OPENAI_BASE_URL
// With a non-blank fallback like this one the accessor gives a usable address even when neither
// the build nor the environment sets anything.
#define BILVARO_OPENAI_BASE_URL "https://api.openai.com"
#endif
#ifndef BILVARO_GOOGLE_BOOKS_URL
#define BILVARO_GOOGLE_BOOKS_URL "https://www.googleapis.com"
#endif
#ifndef BILVARO_OPEN_LIBRARY_URL
#define BILVARO_OPEN_LIBRARY_URL "https://openlibrary.org"
#endif
#ifndef BILVARO_MAKER_WEBSITE
#define BILVARO_MAKER_WEBSITE ""
#endif
#ifndef BILVARO_LULU_SANDBOX_URL
#define BILVARO_LULU_SANDBOX_URL "https://api.sandbox.lulu.com"
#endif
#ifndef BILVARO_LULU_LIVE_URL
#define BILVARO_LULU_LIVE_URL "https://api.lulu.com"
#endif
#ifndef BILVARO_EXPRESTA_WEBSITE_HOST
#define BILVARO_EXPRESTA_WEBSITE_HOST "www.expresta.de"
#endif
#ifndef BILVARO_PEECHO_SUPPORT_EMAIL
#define BILVARO_PEECHO_SUPPORT_EMAIL "support@peecho.com"
#endif
#ifndef BILVARO_STREET_DIRECTORY_URL
#define BILVARO_STREET_DIRECTORY_URL "https://openplzapi.org"
#endif
#ifndef BILVARO_GEOCODER_URL
#define BILVARO_GEOCODER_URL "https://nominatim.openstreetmap.org"
#endif
#ifndef BILVARO_POSTCODE_DIRECTORY_URL
#define BILVARO_POSTCODE_DIRECTORY_URL "https://api.zippopotam.us"
#endif
#ifndef BILVARO_WEBSITE_HOST
#define BILVARO_WEBSITE_HOST "bilvaro.app"
#endif
#ifndef BILVARO_EPUBLI_WEBSITE_HOST
#define BILVARO_EPUBLI_WEBSITE_HOST "www.epubli.de"
#endif
#ifndef BILVARO_FX_RATE_URL
#define BILVARO_FX_RATE_URL "https://api.frankfurter.app"
#endif

namespace {

// A variable holding only white space counts as unset, so the environment can replace a built-in
// value but cannot blank it out: "  " for BILVARO_OPENAI_BASE_URL still yields the compiled-in
// address.
QString fromEnvironmentOr(const char* name, const char* builtIn)
{
    const QString fromEnv = qEnvironmentVariable(name).trimmed();
    // The built-in text is trimmed too, so both layers return values without outer white space;
    // its bytes are read as UTF-8.
    return fromEnv.isEmpty() ? QString::fromUtf8(builtIn).trimmed() : fromEnv;
}

} // namespace

namespace deployment {

// Name and macro must stay paired in each accessor: both are plain strings, so a mix-up would
// compile and silently return another setting's value.
QString supabaseUrl() { return fromEnvironmentOr("BILVARO_SUPABASE_URL", BILVARO_SUPABASE_URL); }
QString supabaseAnonKey() { return fromEnvironmentOr("BILVARO_SUPABASE_ANON_KEY", BILVARO_SUPABASE_ANON_KEY); }
QString defaultAuthorName() { return fromEnvironmentOr("BILVARO_DEFAULT_AUTHOR", BILVARO_DEFAULT_AUTHOR); }
QString makerWebsite() { return fromEnvironmentOr("BILVARO_MAKER_WEBSITE", BILVARO_MAKER_WEBSITE); }
QString openAiBaseUrl() { return fromEnvironmentOr("BILVARO_OPENAI_BASE_URL", BILVARO_OPENAI_BASE_URL); }
QString googleBooksUrl() { return fromEnvironmentOr("BILVARO_GOOGLE_BOOKS_URL", BILVARO_GOOGLE_BOOKS_URL); }
QString openLibraryUrl() { return fromEnvironmentOr("BILVARO_OPEN_LIBRARY_URL", BILVARO_OPEN_LIBRARY_URL); }
QString luluSandboxUrl() { return fromEnvironmentOr("BILVARO_LULU_SANDBOX_URL", BILVARO_LULU_SANDBOX_URL); }
QString luluLiveUrl() { return fromEnvironmentOr("BILVARO_LULU_LIVE_URL", BILVARO_LULU_LIVE_URL); }
QString exprestaWebsiteHost()
{
    return fromEnvironmentOr("BILVARO_EXPRESTA_WEBSITE_HOST", BILVARO_EXPRESTA_WEBSITE_HOST);
}
QString peechoSupportEmail() { return fromEnvironmentOr("BILVARO_PEECHO_SUPPORT_EMAIL", BILVARO_PEECHO_SUPPORT_EMAIL); }
QString streetDirectoryUrl() { return fromEnvironmentOr("BILVARO_STREET_DIRECTORY_URL", BILVARO_STREET_DIRECTORY_URL); }
QString geocoderUrl() { return fromEnvironmentOr("BILVARO_GEOCODER_URL", BILVARO_GEOCODER_URL); }
QString postcodeDirectoryUrl()
{
    return fromEnvironmentOr("BILVARO_POSTCODE_DIRECTORY_URL", BILVARO_POSTCODE_DIRECTORY_URL);
}
QString websiteHost() { return fromEnvironmentOr("BILVARO_WEBSITE_HOST", BILVARO_WEBSITE_HOST); }
QString fxRateUrl() { return fromEnvironmentOr("BILVARO_FX_RATE_URL", BILVARO_FX_RATE_URL); }
QString epubliWebsiteHost() { return fromEnvironmentOr("BILVARO_EPUBLI_WEBSITE_HOST", BILVARO_EPUBLI_WEBSITE_HOST); }

} // namespace deployment
