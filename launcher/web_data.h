#pragma once

// TWebData: downloads the documents named by a list of items, each into a
// file, optionally cuts out of each the text between marker texts,
// collects the image and link addresses found in it, and reports through
// events. It works on the calling thread (CollectData) or on a thread of its
// own (ThreadCollectData).
//
// Only https addresses are fetched, with the certificate checks on; at most
// five redirects are followed, to https only; a body larger than MaxSize or a
// transfer longer than Timeout is cut and fails. Only a 2xx status delivers
// a document. Proxy credentials are held in memory only and handed to the
// proxy alone, when it asks for them (status 407); they are never put into
// an address or a message.

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QThread;

namespace pyrovane::launcher {

class TWebData;

struct TWebDataItem {
    QString URL;
    QString ScanFirst;
    QString ScanFrom;
    QString ScanTo;
    QString Data;         // the text delivered by OnData
    bool Success = false;
    QString FileName;     // the file the document was downloaded into
    bool AutoDelete = true; // delete the file after use
    bool Enable = true;
    int Tag = 0;
    QString FullPageCode; // the whole document as text (Latin-1)

    QString DisplayName() const { return URL; }
};

class TWebDataCollection {
public:
    explicit TWebDataCollection(TWebData* owner) : owner_(owner) {}
    TWebDataItem& Add() { return items_.emplace_back(); }
    TWebDataItem& Items(int index) { return items_.at(size_t(index)); }
    const TWebDataItem& Items(int index) const { return items_.at(size_t(index)); }
    int Count() const { return int(items_.size()); }
    void Clear() { items_.clear(); }
    TWebData* Owner() const { return owner_; }

private:
    TWebData* owner_;
    std::deque<TWebDataItem> items_; // references stay valid while adding
};

enum TImageType { itAll, itGIF, itJPG, itPNG };

class TWebData : public QObject {
    Q_OBJECT
public:
    explicit TWebData(QObject* owner = nullptr);
    // Stops a running collection and waits for its thread.
    ~TWebData() override;

    QString Agent = QStringLiteral("WebData");
    // "host:port" (or an http:// address) of an HTTP proxy; empty: the
    // system's proxy configuration.
    QString Proxy;
    QString ProxyUserID;
    QString ProxyPassword;
    TWebDataCollection Data{this};
    TImageType ImageType = itAll;
    QString HyperLinkType;
    qint64 MaxSize = 8 * 1024 * 1024; // bytes of one body
    int Timeout = 60000;             // ms for one whole transfer

    // Item events come on the collecting thread; handlers must not touch
    // widgets. OnCollectDone comes on the component's own thread.
    std::function<void(TWebData* Sender, int iItem)> OnProgress;
    std::function<void(TWebData* Sender, int iItem, const QString& data)> OnData;
    std::function<void(TWebData* Sender)> OnCollectDone;
    // errcode -1 when the address did not open (or the transfer failed or
    // was cut), else the HTTP status.
    std::function<void(TWebData* Sender, int iItem, int errcode)> OnCollectError;

    QStringList ImageRefs;
    QStringList Hyperlinks;

    // "1.2.3.0": the bytes of 16909056, highest first.
    static QString Version();

    // Processes every item on the calling thread.
    void CollectData();
    // Runs CollectData on a thread owned by the component; OnCollectDone
    // follows its end. Nothing happens while a collection runs.
    void ThreadCollectData();
    // Asks a running collection to stop as soon as it can; the current item
    // fails with -1.
    void Abort();
    // Waits for the collecting thread to end.
    void Wait();
    bool Running() const;

    // The link made absolute against the page's address.
    static QString ResolveURL(const QString& page, const QString& link);
    // Index of sub in text ignoring case, -1 when absent.
    static int PosNoCase(const QString& sub, const QString& text);
    // The system's temporary folder with a trailing "/".
    static QString GetTempDirectory();

private:
    void collect();
    // One download into file; false when it failed or delivered nothing.
    bool FetchURL(QNetworkAccessManager& net, const QString& URL, const QString& file, int i);
    void raiseError(int i, int code);
    void scan(TWebDataItem& item, int i, const QString& text);

    std::unique_ptr<QThread> thread_;
    std::atomic<bool> stopRequested_{false};
    bool fileFailed_ = false; // a file could not be written: the collection ends
    int proxyAnswers_ = 0;    // credentials given to the proxy for the current request
};

} // namespace pyrovane::launcher
