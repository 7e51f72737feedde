#include "launcher/web_data.h"

#include "tests/launcher/net_fixtures.h"
#include "tests/launcher/qt_print.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

using pyrovane::launcher::TWebData;
using pyrovane::launcher::TWebDataItem;
using pyrovane::test::HttpAnswer;
using pyrovane::test::TestCertificates;
using pyrovane::test::TestConnectProxy;
using pyrovane::test::TestWebServer;

namespace {

HttpAnswer body(const QByteArray& text, int status = 200)
{
    HttpAnswer a;
    a.status = status;
    a.body = text;
    return a;
}

struct Events {
    QStringList log; // "data:i:text", "error:i:code", "progress:i"
};

void watch(TWebData& web, Events& events)
{
    web.OnProgress = [&events](TWebData*, int i) { events.log << QStringLiteral("progress:%1").arg(i); };
    web.OnData = [&events](TWebData*, int i, const QString& data) {
        events.log << QStringLiteral("data:%1:%2").arg(i).arg(data);
    };
    web.OnCollectError = [&events](TWebData*, int i, int code) {
        events.log << QStringLiteral("error:%1:%2").arg(i).arg(code);
    };
}

class WebDataTest : public ::testing::Test, public pyrovane::test::WithApplication {
protected:
    void SetUp() override
    {
        ::setenv("SSL_CERT_FILE", TestCertificates::get().trusted.c_str(), 1);
        for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(v);
    }
    TestWebServer server;
    pyrovane::test::TempDir folder{"web-data"};
};

int requestsFor(const TestWebServer& server, const QByteArray& path)
{
    int n = 0;
    for (const auto& r : server.requests())
        n += r.target == path ? 1 : 0;
    return n;
}

} // namespace

TEST_F(WebDataTest, ItemsSameAddressDisabledAndWholeBody)
{
    server.answer("/a", body("first page"));
    server.answer("/b", body("second page"));
    TWebData web;
    Events events;
    watch(web, events);
    web.Data.Add().URL = server.url("/a");
    web.Data.Add().URL = server.url("/a");
    TWebDataItem& off = web.Data.Add();
    off.URL = server.url("/b");
    off.Enable = false;
    off.Data = "kept";
    off.Success = true;
    off.FileName = "untouched";
    web.Data.Add().URL = server.url("/b");
    web.CollectData();

    EXPECT_EQ(requestsFor(server, "/a"), 1) << "the second item reuses the first one's download";
    EXPECT_EQ(requestsFor(server, "/b"), 1);
    EXPECT_EQ(events.log, (QStringList{"progress:0", "data:0:first page", "progress:1", "data:1:first page",
                                       "progress:3", "data:3:second page"}));
    EXPECT_EQ(web.Data.Items(0).FileName, web.Data.Items(1).FileName);
    EXPECT_FALSE(off.Success);
    EXPECT_EQ(off.Data, "kept");
    EXPECT_EQ(off.FileName, "untouched");
    EXPECT_TRUE(web.Data.Items(3).Success);
    EXPECT_EQ(web.Data.Items(3).FullPageCode, "second page");
    // Temporary files are gone after use.
    for (int i : {0, 3})
        EXPECT_FALSE(QFile::exists(web.Data.Items(i).FileName)) << i;
    for (const auto& r : server.requests())
        EXPECT_EQ(r.headers.value("user-agent"), "WebData");
}

TEST_F(WebDataTest, MarkersCutTheText)
{
    struct Row {
        const char* first;
        const char* from;
        const char* to;
        const char* expected; // null: no data, no event
    } rows[] = {
        {"<b>", "v=", ";", "19.5"},
        {"<b>", "", ";", nullptr},
        {"<b>", "v=", "", nullptr},
        {"<b>", "x=", ";", nullptr},
        {"<i>", "v=", ";", nullptr},
        {"<b>", "v=", "#", nullptr},
        {"", "ignored", "ignored", "head v=1;<b>v=19.5;tail"},
        {"<B>", "v=", ";", nullptr}, // case matters
    };
    server.answer("/m", body("head v=1;<b>v=19.5;tail"));
    for (const Row& row : rows) {
        TWebData web;
        Events events;
        watch(web, events);
        TWebDataItem& item = web.Data.Add();
        item.URL = server.url("/m");
        item.ScanFirst = row.first;
        item.ScanFrom = row.from;
        item.ScanTo = row.to;
        web.CollectData();
        const QStringList expected = row.expected == nullptr
            ? QStringList{"progress:0"} : QStringList{"progress:0", QStringLiteral("data:0:") + row.expected};
        EXPECT_EQ(events.log, expected) << row.first << " " << row.from << " " << row.to;
        EXPECT_EQ(item.Success, row.expected != nullptr);
    }
}

TEST_F(WebDataTest, OnlySuccessStatusesDeliver)
{
    TestWebServer plain(TestWebServer::Kind::Http);
    server.answer("/404", body("missing", 404));
    server.answer("/500", body("20.0", 500));
    server.answer("/empty", body("", 200));
    server.answer("/201", body("made", 201));
    HttpAnswer toHttps = body("", 302);
    toHttps.headers = {{"Location", server.url("/201").toUtf8()}};
    server.answer("/redirect-https", toHttps);
    HttpAnswer toHttp = body("", 302);
    toHttp.headers = {{"Location", QStringLiteral("http://localhost:%1/x").arg(plain.port()).toUtf8()}};
    server.answer("/redirect-http", toHttp);
    for (int i = 0; i < 6; ++i) {
        HttpAnswer hop = body("", 302);
        hop.headers = {{"Location", server.url(QStringLiteral("/hop%1").arg(i + 1)).toUtf8()}};
        server.answer(QStringLiteral("/hop%1").arg(i).toUtf8(), hop);
    }
    server.answer("/hop6", body("too far"));

    struct Row {
        QString url;
        QStringList events;
    } rows[] = {
        {server.url("/404"), {"error:0:404"}},
        {server.url("/500"), {"error:0:500"}},
        {server.url("/empty"), {}},
        {server.url("/201"), {"progress:0", "data:0:made"}},
        {server.url("/redirect-https"), {"progress:0", "data:0:made"}},
        {server.url("/redirect-http"), {"error:0:302"}},
        {server.url("/hop1"), {"progress:0", "data:0:too far"}}, // five redirects
        {server.url("/hop0"), {"error:0:302"}},                  // six
        {QStringLiteral("http://localhost:%1/x").arg(plain.port()), {"error:0:-1"}},
        {QStringLiteral("https://user:secret@localhost:%1/201").arg(server.port()), {"error:0:-1"}},
        {QStringLiteral("ftp://localhost/x"), {"error:0:-1"}},
        {QStringLiteral("https://localhost:1/closed"), {"error:0:-1"}},
    };
    for (const Row& row : rows) {
        TWebData web;
        Events events;
        watch(web, events);
        web.Data.Add().URL = row.url;
        web.CollectData();
        EXPECT_EQ(events.log, row.events) << row.url.toStdString();
    }
    EXPECT_EQ(plain.connections(), 0) << "nothing reaches a plain http server";
}

TEST_F(WebDataTest, BodiesOverTheCapAndSlowServersFail)
{
    HttpAnswer big = body(QByteArray(10 * 1024 * 1024, '7'));
    server.answer("/big", big);
    big.contentLength = false;
    server.answer("/big-unannounced", big);
    HttpAnswer silent;
    silent.silent = true;
    server.answer("/silent", silent);
    server.answer("/small", body(QByteArray(64, '1')));

    struct Row {
        const char* path;
        int timeout;
        bool delivered;
    } rows[] = {
        {"/big", 60000, false},
        {"/big-unannounced", 60000, false},
        {"/silent", 300, false},
        {"/small", 60000, true}, // exactly at the cap
    };
    for (const Row& row : rows) {
        TWebData web;
        Events events;
        watch(web, events);
        web.MaxSize = 64;
        web.Timeout = row.timeout;
        TWebDataItem& item = web.Data.Add();
        item.URL = server.url(row.path);
        item.FileName = QString::fromStdString((folder.path() / "body").string());
        item.AutoDelete = false;
        QElapsedTimer clock;
        clock.start();
        web.CollectData();
        EXPECT_LT(clock.elapsed(), 5000) << row.path;
        if (row.delivered) {
            EXPECT_EQ(events.log, (QStringList{"progress:0", "data:0:" + QString(64, '1')})) << row.path;
            EXPECT_TRUE(QFile::exists(item.FileName));
        } else {
            EXPECT_EQ(events.log, QStringList{"error:0:-1"}) << row.path;
            EXPECT_FALSE(QFile::exists(item.FileName)) << row.path << ": the partial file is deleted";
        }
        QFile::remove(item.FileName);
    }
    TWebData web;
    Events events;
    watch(web, events);
    web.Timeout = 300;
    web.Data.Add().URL = server.url("/silent");
    QElapsedTimer clock;
    clock.start();
    web.CollectData();
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(WebDataTest, UntrustedCertificateFails)
{
    TestWebServer stranger(TestWebServer::Kind::HttpsUntrusted);
    stranger.answer("/v", body("20.0"));
    TWebData web;
    Events events;
    watch(web, events);
    web.Data.Add().URL = stranger.url("/v");
    web.CollectData();
    EXPECT_EQ(events.log, QStringList{"error:0:-1"});
    EXPECT_TRUE(stranger.requests().empty());
    EXPECT_GE(stranger.connections(), 1);
}

TEST_F(WebDataTest, ImagesAndLinksAreCollected)
{
    server.answer("/docs/page.html",
                  body("<html><IMG src=\"pic.gif\"><img SRC=\"/abs/photo.JPG\"><img src=\"https://cdn.test/x.png\">"
                       "<a href=\"next.html\">n</a><A HREF=/top>t</A><a href=\"https://other.test/y\">y</a>"
                       "<a name=x>no link</a></html>"));
    struct Row {
        pyrovane::launcher::TImageType type;
        QString linkFilter;
        QStringList images;
        QStringList links;
    };
    const QString base = server.url("/docs/");
    const QString host = server.url("");
    const Row rows[] = {
        {pyrovane::launcher::itAll, "",
         {base + "pic.gif", host + "/abs/photo.JPG", "https://cdn.test/x.png"},
         {base + "next.html", host + "/top", "https://other.test/y"}},
        {pyrovane::launcher::itGIF, "OTHER", {base + "pic.gif"}, {"https://other.test/y"}},
        {pyrovane::launcher::itJPG, "", {host + "/abs/photo.JPG"}, {base + "next.html", host + "/top", "https://other.test/y"}},
        {pyrovane::launcher::itPNG, ".html", {"https://cdn.test/x.png"}, {base + "next.html"}},
    };
    for (const Row& row : rows) {
        TWebData web;
        web.ImageType = row.type;
        web.HyperLinkType = row.linkFilter;
        web.Data.Add().URL = server.url("/docs/page.html");
        web.CollectData();
        EXPECT_EQ(web.ImageRefs, row.images) << int(row.type);
        EXPECT_EQ(web.Hyperlinks, row.links) << int(row.type);
    }
}

TEST(WebDataRules, ResolveUrlAndVersion)
{
    struct Row {
        const char* page;
        const char* link;
        const char* expected;
    } rows[] = {
        {"https://h.test/a/b/page.html", "pic.gif", "https://h.test/a/b/pic.gif"},
        {"https://h.test/a/b/page.html", "/pic.gif", "https://h.test/pic.gif"},
        {"https://h.test", "pic.gif", "https://h.test/pic.gif"},
        {"https://h.test/a/", "https://x.test/p", "https://x.test/p"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TWebData::ResolveURL(row.page, row.link), row.expected) << row.page << " " << row.link;
    EXPECT_EQ(TWebData::Version(), "1.2.3.0");
    EXPECT_EQ(TWebData::PosNoCase("img", "<p><IMG"), 4);
    EXPECT_EQ(TWebData::PosNoCase("x", "abc"), -1);
    EXPECT_TRUE(TWebData::GetTempDirectory().endsWith('/'));
}

TEST_F(WebDataTest, ProxyGetsTheCredentialsOnlyWhenItAsks)
{
    server.answer("/update.ver", body("20.0"));
    TestConnectProxy proxy(server.port(), "pyro", "s3cret-pass");
    TWebData web;
    Events events;
    watch(web, events);
    web.Proxy = QStringLiteral("127.0.0.1:%1").arg(proxy.port());
    web.ProxyUserID = "pyro";
    web.ProxyPassword = "s3cret-pass";
    web.Data.Add().URL = QStringLiteral("https://update.pyrovane.test:%1/update.ver").arg(server.port());
    web.CollectData();
    EXPECT_EQ(events.log, (QStringList{"progress:0", "data:0:20.0"}));
    const auto connects = proxy.requests();
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_FALSE(connects[0].headers.contains("proxy-authorization")) << "nothing before the proxy's 407";
    EXPECT_EQ(connects[1].headers.value("proxy-authorization"), "Basic " + QByteArray("pyro:s3cret-pass").toBase64());
    EXPECT_EQ(connects[1].target, QStringLiteral("update.pyrovane.test:%1").arg(server.port()).toUtf8());
    // A copy held for the loop: the range of a temporary's member would
    // outlive the temporary.
    const auto served = server.requests();
    ASSERT_EQ(served.size(), 1u);
    for (const auto& [name, value] : served[0].headers.asKeyValueRange()) {
        EXPECT_FALSE(value.contains("s3cret")) << name.toStdString();
        EXPECT_FALSE(name.contains("authorization")) << name.toStdString();
    }
    EXPECT_EQ(served[0].target, "/update.ver");

    // A wrong password is refused by the proxy and the item fails.
    TWebData wrong;
    Events failed;
    watch(wrong, failed);
    wrong.Proxy = web.Proxy;
    wrong.ProxyUserID = "pyro";
    wrong.ProxyPassword = "other";
    wrong.Data.Add().URL = web.Data.Items(0).URL;
    wrong.CollectData();
    EXPECT_EQ(failed.log, QStringList{"error:0:-1"});
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WebDataTest, CredentialsWithoutProxyGoNowhere)
{
    server.answer("/v", body("20.0"));
    TWebData web;
    Events events;
    watch(web, events);
    web.ProxyUserID = "pyro";
    web.ProxyPassword = "s3cret-pass";
    web.Data.Add().URL = server.url("/v");
    web.CollectData();
    EXPECT_EQ(events.log, (QStringList{"progress:0", "data:0:20.0"}));
    const auto served = server.requests();
    ASSERT_EQ(served.size(), 1u);
    for (const auto& value : served[0].headers)
        EXPECT_FALSE(value.contains("s3cret") || value.contains(QByteArray("pyro:").toBase64()));
}

TEST_F(WebDataTest, ThreadRaisesItemEventsThereAndDoneHere)
{
    server.answer("/v", body("19.5"));
    HttpAnswer silent;
    silent.silent = true;
    server.answer("/silent", silent);
    TWebData web;
    QThread* dataThread = nullptr;
    QThread* doneThread = nullptr;
    web.OnData = [&](TWebData*, int, const QString&) { dataThread = QThread::currentThread(); };
    web.OnCollectDone = [&](TWebData*) { doneThread = QThread::currentThread(); };
    web.Data.Add().URL = server.url("/v");
    web.ThreadCollectData();
    QElapsedTimer clock;
    clock.start();
    while (doneThread == nullptr && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NE(dataThread, nullptr);
    EXPECT_NE(dataThread, QThread::currentThread());
    EXPECT_EQ(doneThread, QThread::currentThread());

    // Abort ends a fetch that would wait a minute.
    TWebData slow;
    slow.Data.Add().URL = server.url("/silent");
    slow.ThreadCollectData();
    QThread::msleep(200);
    ASSERT_TRUE(slow.Running());
    clock.restart();
    slow.Abort();
    slow.Wait();
    EXPECT_FALSE(slow.Running());
    EXPECT_LT(clock.elapsed(), 1000);
}
