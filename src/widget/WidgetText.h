#pragma once

#include <QLocale>
#include <QString>

namespace vondrel {

// The host's own texts, the English text being the key; a key without a translation is its
// own text. They are looked up in the language the app's snapshot names (the one chosen in
// the app's Settings), or the system's until a snapshot has named one.
namespace WidgetText {

QString text(const char* englishKey);
// The language code whose texts serve `locale` ("de", "zh_Hans"), empty for English.
QString languageFor(const QLocale& locale);
// The language of the snapshot last drawn ("de", "zh-Hans", "en"); empty goes back to the
// system's.
void setLanguage(const QString& code);

} // namespace WidgetText
} // namespace vondrel
