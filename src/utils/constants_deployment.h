#pragma once

#include <QString>

/// Values that belong to a deployment rather than to the code: given at
/// build time (CMake cache variables of the same name) or overridden by the
/// environment variable of the same name at run time. Empty when neither is set.
namespace deployment {

/// BILVARO_SUPABASE_URL: the cloud backend's base URL.
QString supabaseUrl();
/// BILVARO_SUPABASE_ANON_KEY: the backend's publishable client key.
QString supabaseAnonKey();
/// BILVARO_DEFAULT_AUTHOR: author name printed when the imprint has none.
QString defaultAuthorName();
/// BILVARO_MAKER_WEBSITE: website printed when the imprint has none.
QString makerWebsite();
/// BILVARO_OPENAI_BASE_URL: the AI provider's API base URL (the provider's
/// own address when empty); checked by the OpenAI client before use.
QString openAiBaseUrl();
/// BILVARO_GOOGLE_BOOKS_URL: the Google Books API address of the ISBN look-up.
QString googleBooksUrl();
/// BILVARO_OPEN_LIBRARY_URL: the Open Library address of the ISBN look-up.
QString openLibraryUrl();

/// BILVARO_LULU_SANDBOX_URL: the print service's test API base URL.
QString luluSandboxUrl();
/// BILVARO_LULU_LIVE_URL: the print service's live API base URL.
QString luluLiveUrl();

/// BILVARO_EXPRESTA_WEBSITE_HOST: the print shop's website host named in its messages.
QString exprestaWebsiteHost();
/// BILVARO_PEECHO_SUPPORT_EMAIL: the print platform's support address named in its messages.
QString peechoSupportEmail();

/// BILVARO_STREET_DIRECTORY_URL: the postcode and street directory of DE, AT, CH and LI.
QString streetDirectoryUrl();
/// BILVARO_GEOCODER_URL: the geocoder of the address checks in other countries.
QString geocoderUrl();
/// BILVARO_POSTCODE_DIRECTORY_URL: the place names of postcodes in other countries.
QString postcodeDirectoryUrl();
/// BILVARO_WEBSITE_HOST: the program's website host, named in the address checks' User-Agent.
QString websiteHost();
/// BILVARO_FX_RATE_URL: the public exchange-rate API of the AI cost display.
QString fxRateUrl();
/// BILVARO_EPUBLI_WEBSITE_HOST: the self-publishing service's website, where its orders are placed.
QString epubliWebsiteHost();

} // namespace deployment
