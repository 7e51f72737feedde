/*
 * Downloads a list of documents one after the other, cuts the wanted text out of each and gathers
 * image and link addresses. CollectData and ThreadCollectData both end up in collect(), which
 * calls FetchURL to store a document in a file, reads that file back and passes it to scan(). The
 * results and the item list are shared without a lock, so other code should leave them alone until
 * the collection has ended. Only the stop flag is atomic, because Abort sets it from another
 * thread.
 */
#include "launcher/web_data.h"

#include <QAuthenticator>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace pyrovane::launcher {

namespace {

// The certificates trusted: the system's store, or those of the PEM file
// $SSL_CERT_FILE names (OpenSSL's convention, which Qt does not read itself).
QSslConfiguration trustedConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QString certFile = qEnvironmentVariable("SSL_CERT_FILE");
    if (!certFile.isEmpty()) {
        QFile file(certFile);
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
            // This replaces the system's certificates rather than adding to them. A file that
            // cannot be read or holds no certificate leaves the system's list in force.
            if (!certificates.isEmpty())
                config.setCaCertificates(certificates);
        }
    }
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return config;
}

QNetworkProxy proxyFromText(const QString& text, const QString& user, const QString& password)
{
    const QString trimmed = text.trimmed();
    QUrl url = QUrl(trimmed.contains(QStringLiteral("://")) ? trimmed : QStringLiteral("http://") + trimmed);
    return QNetworkProxy(QNetworkProxy::HttpProxy, url.host(), quint16(url.port(8080)), user, password);
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

TWebData::TWebData(QObject* owner) : QObject(owner) {}

// The thread works on this object's members, so it must have ended before they are destroyed.
TWebData::~TWebData()
{
    Abort();
    Wait();
}

QString TWebData::Version()
{
    constexpr quint32 value = 16909056;
    return QStringLiteral("%1.%2.%3.%4")
        .arg((value >> 24) & 0xFF).arg((value >> 16) & 0xFF).arg((value >> 8) & 0xFF).arg(value & 0xFF);
}

void TWebData::CollectData()
{
    stopRequested_ = false;
    collect();
}

void TWebData::ThreadCollectData()
{
    if (Running())
        return;
    // Joins a thread that has finished its work before reset() deletes it, since destroying a
    // QThread that still runs aborts the program.
    Wait();
    stopRequested_ = false;
    thread_.reset(QThread::create([this] { collect(); }));
    // Passing this as context queues the call to the component's thread, so OnCollectDone needs an
    // event loop running there.
    connect(thread_.get(), &QThread::finished, this, [this] {
        if (OnCollectDone)
            OnCollectDone(this);
    });
    thread_->start();
}

void TWebData::Abort()
{
    // Only sets a flag. The item loop tests it between items and FetchURL polls it during a
    // transfer, so the call returns before the work has stopped.
    stopRequested_ = true;
}

void TWebData::Wait()
{
    if (thread_)
        thread_->wait();
}

bool TWebData::Running() const
{
    return thread_ && thread_->isRunning();
}

QString TWebData::ResolveURL(const QString& page, const QString& link)
{
    return QUrl(page).resolved(QUrl(link)).toString();
}

int TWebData::PosNoCase(const QString& sub, const QString& text)
{
    return int(text.indexOf(sub, 0, Qt::CaseInsensitive));
}

QString TWebData::GetTempDirectory()
{
    QString dir = QDir::tempPath();
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

void TWebData::raiseError(int i, int code)
{
    if (OnCollectError)
        OnCollectError(this, i, code);
}

void TWebData::collect()
{
    fileFailed_ = false;
    if (Data.Count() == 0)
        return;
    ImageRefs.clear();
    Hyperlinks.clear();

    // Created here, not as a member, because a network manager must be used in the thread it lives
    // in.
    QNetworkAccessManager net;
    // The system configuration is a setting of the whole application, not just of this manager.
    if (Proxy.trimmed().isEmpty())
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    else
        net.setProxy(proxyFromText(Proxy, ProxyUserID, ProxyPassword));
    // The proxy's own credentials, given only when it asks (407), once per
    // request: a second question means they were refused.
    connect(&net, &QNetworkAccessManager::proxyAuthenticationRequired, &net,
            [this](const QNetworkProxy& proxy, QAuthenticator* authenticator) {
                if (proxy.user().isEmpty() || proxyAnswers_ > 0)
                    return;
                ++proxyAnswers_;
                authenticator->setUser(proxy.user());
                authenticator->setPassword(proxy.password());
            });

    QString lastUrl;
    QString currentFile;
    for (int i = 0; i < Data.Count() && !stopRequested_ && !fileFailed_; ++i) {
        TWebDataItem& item = Data.Items(i);
        item.Success = false;
        if (!item.Enable)
            continue;
        bool ok = true;
        // Consecutive items with the same address share one download. With items A, A, B the
        // second only scans the file again; at B the old file is removed if the item before it has
        // AutoDelete set.
        if (item.URL != lastUrl) {
            if (!currentFile.isEmpty() && i > 0 && Data.Items(i - 1).AutoDelete)
                QFile::remove(currentFile);
            currentFile = item.FileName;
            if (currentFile.isEmpty()) {
                QTemporaryFile temp(GetTempDirectory() + QStringLiteral("WDXXXXXX"));
                // The object only reserves a unique name; the file has to outlive it and is
                // removed by this function when AutoDelete asks for it.
                temp.setAutoRemove(false);
                if (!temp.open()) {
                    raiseError(i, -1);
                    fileFailed_ = true;
                    break;
                }
                currentFile = temp.fileName();
            }
            ok = FetchURL(net, item.URL, currentFile, i);
        }
        item.FileName = currentFile;
        // Forgetting the address after a failure makes a following item with the same address try
        // the download again.
        lastUrl = ok ? item.URL : QString();
        if (!ok || !QFile::exists(currentFile))
            continue;
        QFile file(currentFile);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        file.close();
        item.Data.clear();
        if (OnProgress)
            OnProgress(this, i);
        // Latin-1 maps each byte to one character, so decoding cannot fail, but a UTF-8 letter
        // outside ASCII appears as several characters.
        const QString text = QString::fromLatin1(bytes);
        item.FullPageCode = text;
        scan(item, i, text);
    }
    if (!currentFile.isEmpty() && QFile::exists(currentFile) && Data.Items(Data.Count() - 1).AutoDelete)
        QFile::remove(currentFile);
}

// The markers are searched in turn, each after the end of the one before. With "ver", "[" and "]",
// the text "[1] ver [19.5]" gives "19.5". Once ScanFirst is set, an empty or absent ScanFrom or
// ScanTo delivers nothing and Success stays false. Addresses are collected from the whole document
// either way.
void TWebData::scan(TWebDataItem& item, int i, const QString& full)
{
    if (item.ScanFirst.isEmpty()) {
        item.Data = full;
        item.Success = true;
        if (OnData)
            OnData(this, i, item.Data);
    } else if (const qsizetype first = full.indexOf(item.ScanFirst); first >= 0) {
        QString text = full.mid(first + item.ScanFirst.size());
        const qsizetype from = item.ScanFrom.isEmpty() ? -1 : text.indexOf(item.ScanFrom);
        if (from >= 0) {
            text = text.mid(from + item.ScanFrom.size());
            const qsizetype to = item.ScanTo.isEmpty() ? -1 : text.indexOf(item.ScanTo);
            if (to >= 0) {
                item.Data = text.left(to);
                item.Success = true;
                if (OnData)
                    OnData(this, i, item.Data);
            }
        }
    }

    // Image addresses: <IMG ... SRC="address".
    QString t = full;
    for (int p = PosNoCase(QStringLiteral("<IMG"), t); p >= 0; p = PosNoCase(QStringLiteral("<IMG"), t)) {
        // Dropping the "<" keeps the same tag from being found again, so the loop moves on even
        // after a continue.
        t = t.mid(p + 1);
        const int src = PosNoCase(QStringLiteral("SRC=\""), t);
        if (src < 0)
            continue;
        t = t.mid(src + 5);
        const qsizetype quote = t.indexOf(QLatin1Char('"'));
        if (quote < 0)
            continue;
        const QString address = ResolveURL(item.URL, t.left(quote));
        const bool wanted = ImageType == itAll
            || (ImageType == itGIF && PosNoCase(QStringLiteral(".GIF"), address) >= 0)
            || (ImageType == itJPG && PosNoCase(QStringLiteral(".JPG"), address) >= 0)
            || (ImageType == itPNG && PosNoCase(QStringLiteral(".PNG"), address) >= 0);
        if (wanted)
            ImageRefs << address;
    }

    // Links: <A ... HREF=address, ended by a double quote or ">", whichever
    // comes first.
    t = full;
    for (int p = PosNoCase(QStringLiteral("<A"), t); p >= 0; p = PosNoCase(QStringLiteral("<A"), t)) {
        t = t.mid(p + 1);
        const int href = PosNoCase(QStringLiteral("HREF="), t);
        if (href < 0)
            continue;
        t = t.mid(href + 5);
        if (t.startsWith(QLatin1Char('"')))
            t = t.mid(1);
        const qsizetype quote = t.indexOf(QLatin1Char('"'));
        const qsizetype close = t.indexOf(QLatin1Char('>'));
        if (quote < 0 || close < 0)
            continue;
        // For a quoted /x followed by a quote and ">", the quote is at 2 and the bracket at 3, so
        // the first two characters are taken.
        QString address = t.left(std::min(quote, close));
        if (!address.contains(QStringLiteral("://")))
            address = ResolveURL(item.URL, address);
        if (HyperLinkType.isEmpty() || PosNoCase(HyperLinkType, address) >= 0)
            Hyperlinks << address;
    }
}

// Runs one transfer to its end on the calling thread by spinning a local event loop. The handlers
// below write the body to the file as it arrives and record why a transfer was stopped; the code
// after the loop turns that into the result.
bool TWebData::FetchURL(QNetworkAccessManager& net, const QString& address, const QString& fileName, int i)
{
    // Strict parsing refuses a malformed address instead of repairing it.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()
        || !url.userInfo().isEmpty()) {
        raiseError(i, -1);
        return false;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, Agent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setSslConfiguration(trustedConfiguration());

    proxyAnswers_ = 0;
    QFile out(fileName);
    bool opened = false;
    bool cut = false;       // over the size cap or the time limit, or stopped
    bool writeFailed = false;
    qint64 received = 0;

    QNetworkReply* reply = net.get(request);
    const auto status = [reply] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    // The flag is set before abort() because abort() can emit signals at once, and the handlers
    // and the final checks rely on it.
    const auto stop = [&](bool& flag) {
        flag = true;
        reply->abort();
    };
    // Refuses a body announced as too large before it is received. A server may give no length, so
    // readyRead counts the bytes as well.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (isSuccess(status()) && length.isValid() && length.toLongLong() > MaxSize)
            stop(cut);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        if (cut || writeFailed)
            return;
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (received > MaxSize) {
            stop(cut);
            return;
        }
        // The body of an error answer counts towards the cap but is not stored. The file is opened
        // only at the first data of a successful answer, so an error leaves an existing file
        // untouched.
        if (!isSuccess(status()))
            return;
        if (!opened) {
            opened = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            if (!opened) {
                stop(writeFailed);
                return;
            }
        }
        if (out.write(chunk) != chunk.size())
            stop(writeFailed);
    });

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [&] { stop(cut); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, reply, [&] {
        if (stopRequested_)
            stop(cut);
    });
    // If the reply has already finished, its signal has passed and nothing would end the loop.
    if (!reply->isFinished()) {
        limit.start(std::max(1, Timeout));
        poll.start(25);
        loop.exec();
    }
    limit.stop();
    poll.stop();

    const int code = status();
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    if (opened)
        out.close();
    // A 2xx status arrives before the body, so a connection lost midway still shows success there;
    // the network error reveals it. The partial file is removed.
    if (cut || writeFailed || (isSuccess(code) && error != QNetworkReply::NoError)) {
        if (opened)
            out.remove();
        if (writeFailed)
            fileFailed_ = true;
        raiseError(i, -1);
        return false;
    }
    if (code != 0 && !isSuccess(code)) {
        raiseError(i, code);
        return false;
    }
    // Status 0 means no HTTP answer came at all, for instance when the host was not found or the
    // TLS handshake failed.
    if (code == 0) {
        raiseError(i, -1);
        return false;
    }
    if (!opened) {
        // A 2xx answer without a body: the file is made empty, nothing is delivered.
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.close();
        return false;
    }
    return received > 0;
}

} // namespace pyrovane::launcher
