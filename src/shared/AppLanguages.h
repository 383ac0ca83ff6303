#pragma once

#include <QLocale>
#include <QString>

namespace vondrel {

// The languages the app and the widget host have texts in, besides English.
namespace AppLanguages {

// The code of the language whose texts serve `locale` ("de", "fr", "ja", "zh-Hans"); empty
// for English and for a language without texts (traditional Chinese among them).
QString codeFor(const QLocale& locale);

} // namespace AppLanguages
} // namespace vondrel
