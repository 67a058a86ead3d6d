// Local paths as the file system holds them: bytes, which need not decode in the locale's encoding
// (a Latin-1 name under a UTF-8 locale). Qt decodes such a name with replacement characters, and
// the name then opens nothing; these helpers keep the bytes from the listing to the open. A file
// URL carries them percent-encoded.
#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QUrl>

namespace localpath {

// The bytes of the local path that url names; empty for a URL that names no local file.
[[nodiscard]] QByteArray fromUrl(const QUrl& url);

// The file URL of path; fromUrl gives path back.
[[nodiscard]] QUrl toUrl(const QByteArray& path);

// path as text; bytes that the locale's encoding cannot decode are shown as \xHH.
[[nodiscard]] QString readable(const QByteArray& path);

// bytes as UTF-8 text, whatever the locale; each byte that does not decode is shown as \xHH (a line
// of the checker that names a path holds the path's bytes).
[[nodiscard]] QString utf8Escaped(const QByteArray& bytes);

// text (as readable gives it) as shown in locale: the Japanese faces draw a backslash as a yen
// sign, so in Japanese the backslash of each \xHH is the full-width reverse solidus, as the list
// on screen shows it.
[[nodiscard]] QString shown(const QString& text, const QLocale& locale);

// The name of the file url names (its last path component), as readable gives it; for a URL that
// names no local file, the URL's own file name.
[[nodiscard]] QString readableFileName(const QUrl& url);

// path when absolute; otherwise path appended to folder (folder itself for an empty path).
[[nodiscard]] QByteArray absolute(const QByteArray& folder, const QByteArray& path);

// path without "." and ".." components and doubled separators.
[[nodiscard]] QByteArray cleaned(const QByteArray& path);

// path with every symbolic link resolved; empty when it does not exist.
[[nodiscard]] QByteArray canonical(const QByteArray& path);

// The working folder of the process.
[[nodiscard]] QByteArray currentFolder();

} // namespace localpath
