#pragma once
// Engine text (UTF-16) and file paths meeting Qt strings.

#include <QFile>
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace pendrel::ui {

inline QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

inline std::filesystem::path ToPath(const QString& text) {
    const QByteArray bytes = QFile::encodeName(text);
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

inline QString FromPath(const std::filesystem::path& path) { return QFile::decodeName(path.native().c_str()); }

}  // namespace pendrel::ui
