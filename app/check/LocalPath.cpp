// Local paths kept as bytes.
#include "check/LocalPath.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdlib>
#include <memory>

#include <unistd.h>

#include <util/utf8.h>

namespace localpath {

namespace {

// Decodes the name with the locale's encoding, encodes it again and compares. toUrl and readable
// both branch on the answer, so a path takes Qt's ordinary conversion only where that loses
// nothing.
bool decodesInLocale(const QByteArray& path)
{
    return QFile::encodeName(QFile::decodeName(path)) == path;
}

// realpath and getcwd allocate their result with malloc when given no buffer, so it must go back
// through free, not delete.
struct MallocFree {
    void operator()(char* pointer) const { std::free(pointer); }
};

} // namespace

QByteArray fromUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // A byte that is no UTF-8 stays percent-encoded in the URL, and toLocalFile would replace it.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // Decoding puts a replacement character for a stray byte such as E9, so the second encoding
    // differs and the raw bytes are returned. A URL with a host goes on to toLocalFile, which
    // keeps the host in the path.
    if (url.host().isEmpty() && QString::fromUtf8(bytes).toUtf8() != bytes)
        return bytes;
    return QFile::encodeName(url.toLocalFile());
}

QUrl toUrl(const QByteArray& path)
{
    if (decodesInLocale(path))
        return QUrl::fromLocalFile(QFile::decodeName(path));
    QUrl url;
    // The slash is left alone and other special bytes become %XX: /a/ followed by byte E9 gives
    // /a/%E9, and a literal percent sign gives %25, so fromUrl can decode both back.
    url.setScheme(QStringLiteral("file"));
    url.setPath(QString::fromLatin1(path.toPercentEncoding("/")), QUrl::TolerantMode);
    return url;
}

QString readable(const QByteArray& path)
{
    if (decodesInLocale(path))
        return QFile::decodeName(path);
    return utf8Escaped(path);
}

QString utf8Escaped(const QByteArray& bytes)
{
    QString text;
    const char* const end = bytes.constEnd();
    for (const char* from = bytes.constBegin(); from != end;) {
        // For the bytes 61 E9 62 the first round appends "a" and "\xE9", the second appends "b"
        // and reaches the end. Only one byte is skipped after a failure, so the bytes behind it
        // are tested afresh.
        const char* const invalid = util::utf8::find_invalid(from, end);
        text += QString::fromUtf8(from, static_cast<int>(invalid - from));
        if (invalid == end)
            break;
        text += QStringLiteral("\\x")
                + QString::number(static_cast<unsigned char>(*invalid), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        from = invalid + 1;
    }
    return text;
}

QString shown(const QString& text, const QLocale& locale)
{
    if (!locale.name().startsWith(QLatin1String("ja")))
        return text;
    // Only upper-case digits match, which is the form utf8Escaped writes.
    static const QRegularExpression escape(QStringLiteral("\\\\x([0-9A-F]{2})"));
    return QString(text).replace(escape, QStringLiteral("\uFF3Cx\\1"));
}

QString readableFileName(const QUrl& url)
{
    if (!url.isLocalFile())
        return url.fileName(QUrl::FullyDecoded);
    const QByteArray path = fromUrl(url);
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole path.
    return readable(path.mid(path.lastIndexOf('/') + 1));
}

QByteArray absolute(const QByteArray& folder, const QByteArray& path)
{
    if (path.startsWith('/'))
        return path;
    if (path.isEmpty())
        return folder;
    // The test keeps the root folder from giving "//name".
    return folder.endsWith('/') ? folder + path : folder + '/' + path;
}

QByteArray cleaned(const QByteArray& path)
{
    // Latin-1 maps each byte to one character and back; the separators and dots are ASCII.
    return QDir::cleanPath(QString::fromLatin1(path)).toLatin1();
}

QByteArray canonical(const QByteArray& path)
{
    const std::unique_ptr<char, MallocFree> resolved(::realpath(path.constData(), nullptr));
    return resolved ? QByteArray(resolved.get()) : QByteArray();
}

QByteArray currentFolder()
{
    const std::unique_ptr<char, MallocFree> folder(::getcwd(nullptr, 0));
    return folder ? QByteArray(folder.get()) : QFile::encodeName(QDir::currentPath());
}

} // namespace localpath
