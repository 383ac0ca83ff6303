/*
 * Exercises PricingService end to end: model-name lookup in a written table, conversion of single
 * price rows, the table chosen at load time (shipped bundle, a downloaded file judged by its meta
 * file or its modification time, or nothing), and the conditional HTTP refresh against a loopback
 * server. Each test makes a TempHome so the service's fresh and meta files and its log land in a
 * scratch directory, and many tests read the log text back to check exact messages. Refresh tests
 * pin the clock through the service's time callback so the 60-second request limit and the
 * verifiedAt stamps compare exactly. In conditionalDownload, a downloaded table reaches lookups
 * only after reloadIfFreshChanged, not through the refresh itself.
 */
#include "LogFixtures.h"
#include "LoopbackHttpServer.h"
#include "TempHome.h"
#include "analytics/PricingService.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace vondrel;
using namespace vondrel::test;

namespace {

// Output defaults to zero, so row(n) is a row whose input price n alone tags it; lookupOrder reads
// that price back to tell which row was found.
QJsonObject row(double input, double output = 0)
{
    return {{"input_cost_per_token", input}, {"output_cost_per_token", output}};
}

// `count` usable Claude rows plus one row of another provider.
QByteArray rawTable(int count, const QJsonObject& extra = {})
{
    // The gpt-4o row is always present so every table carries a row the download is expected to
    // drop.
    QJsonObject rows{{"gpt-4o", row(5e-6, 1.5e-5)}};
    // Row i gets input price 1e-6 * (i + 1), so claude-model-3 costs 4e-6 per input token; ten
    // such rows pass the download check and nine are rejected.
    for (int i = 0; i < count; ++i)
        rows.insert(QStringLiteral("claude-model-%1").arg(i), row(1e-6 * (i + 1), 5e-6));
    // Extra rows go in last and replace a generated key of the same name, so a test can add one
    // malformed row to an otherwise valid table.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        rows.insert(it.key(), it.value());
    // Compact output gives the exact bytes that conditionalDownload compares with the written file
    // and whose size it expects in the log.
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// The ETag is added only when given, so ok(body) models a 200 with no validator, which must then
// be left out of the meta file.
HttpResponse ok(const QByteArray& body, const QByteArray& etag = {})
{
    HttpResponse r = HttpResponse::json(body);
    if (!etag.isEmpty())
        r.headers.append({"ETag", etag});
    return r;
}

// A bare 304 with no body or headers, the answer to a matching If-None-Match.
HttpResponse notModified()
{
    HttpResponse r;
    r.status = 304;
    return r;
}

// An unopenable or unparsable file yields an empty object, so comparing against an expected meta
// object fails when none was written.
QJsonObject readJson(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Fixed UTC instant handed to the service as its clock; every day and second offset below is
// measured from it.
const QDateTime Now = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);

} // namespace

// Registration lets HttpResponse be a QTest data column in rejectedAnswers_data.
Q_DECLARE_METATYPE(vondrel::test::HttpResponse)

class TestPricingService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Prices 1 to 9 tag the table rows uniquely, so each case names a model and the input price of
    // the row its lookup should find.
    void lookupOrder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("input"); // identifies the row found; 0 = none
        QTest::newRow("exact key beats a longer one") << "claude-opus-4" << 1.0;
        // claude-opus-4 is also a prefix of this name, yet the longer key claude-opus-4-1 plus a
        // date suffix wins with 2.
        QTest::newRow("key plus a date suffix") << "claude-opus-4-1-20250805" << 2.0;
        // claude-sonnet-4-5 (6) is a prefix of this name, but the key the name begins,
        // claude-sonnet-4-5-20250929 (7), is preferred.
        QTest::newRow("name begins a longer key") << "claude-sonnet-4-5-2025" << 7.0;
        // claude-x exists under both the slash and the dot prefix; the slash row (3) wins over the
        // dot row (4).
        QTest::newRow("slash form before dot form") << "claude-x" << 3.0;
        QTest::newRow("dot form") << "claude-y" << 5.0;
        // The name begins both the -a and -b keys, which have equal length; -a is found although
        // inserted after -b, because QJsonObject keeps keys sorted.
        QTest::newRow("equal lengths: first in key order") << "claude-haiku-4-5-" << 8.0;
        QTest::newRow("no match") << "gpt-4" << 0.0;
    }
    void lookupOrder()
    {
        QFETCH(QString, name);
        QFETCH(double, input);
        TempHome home;
        const QString table =
            home.writeFile("table.json", pricingEnvelope({{"claude-opus-4", row(1)},
                                                          {"claude-opus-4-1", row(2)},
                                                          {"anthropic/claude-x", row(3)},
                                                          {"anthropic.claude-x", row(4)},
                                                          {"anthropic.claude-y", row(5)},
                                                          {"claude-sonnet-4-5", row(6)},
                                                          {"claude-sonnet-4-5-20250929", row(7)},
                                                          {"claude-haiku-4-5-b", row(9)},
                                                          {"claude-haiku-4-5-a", row(8)}}));
        // No refresh runs here; the explicit table path is what ensureLoaded reads.
        PricingService service(Endpoints::allAt(QUrl("http://127.0.0.1:9")), table);
        service.ensureLoaded();
        const auto found = service.pricing(name);
        // A failed lookup maps to 0.0 so the "no match" row compares like the others.
        QCOMPARE(found ? found->inputPerToken : 0.0, input);
        // Passing the same name twice yields one entry, found or not, so prices() collapses
        // duplicates.
        QCOMPARE(service.prices({name, name}).size(), 1);
    }

    void rowConversion()
    {
        bool dropped = false;
        // The null cache read price, the above-200k input price and the provider_specific_entry
        // object each exercise a separate conversion rule checked below.
        auto p = pricingFromLiteLLMRow(
            QJsonObject{{"input_cost_per_token", 3e-6},
                        {"output_cost_per_token", 1.5e-5},
                        {"cache_read_input_token_cost", QJsonValue::Null},
                        {"input_cost_per_token_above_200k_tokens", 6e-6},
                        {"provider_specific_entry", QJsonObject{{"fast", 6}, {"us", 1.1}}}},
            dropped);
        QVERIFY(p && !dropped);
        QCOMPARE(p->cacheCreate1hPerToken, std::optional<double>(6e-6)); // 2 x input when absent
        // A null cache read price converts to 0.0 instead of rejecting the row.
        QCOMPARE(p->cacheReadPerToken, 0.0);
        QCOMPARE(p->inputAbove200k, std::optional<double>(6e-6));
        QVERIFY(!p->outputAbove200k);
        // The multiplier is taken from the "fast" key of provider_specific_entry.
        QCOMPARE(p->fastMultiplier, std::optional<double>(6.0));

        // A row with only an output price still converts.
        p = pricingFromLiteLLMRow(QJsonObject{{"output_cost_per_token", 1e-5}}, dropped);
        QVERIFY(p && !dropped);
        QVERIFY(!p->cacheCreate1hPerToken); // no input price, no 1-hour price
        // A zero input price still yields a row but raises dropped, matching shippedTable where
        // the all-zero sample_spec row is not found.
        p = pricingFromLiteLLMRow(QJsonObject{{"input_cost_per_token", 0}, {"mode", "chat"}}, dropped);
        QVERIFY(p && dropped);
        // A price stored as a string rejects the whole row instead of being parsed.
        QVERIFY(!pricingFromLiteLLMRow(QJsonObject{{"input_cost_per_token", "1e-6"}}, dropped));
        // provider_specific_entry must be an object; a number rejects the row, as does a row that
        // is not an object.
        QVERIFY(!pricingFromLiteLLMRow(QJsonObject{{"provider_specific_entry", 2}}, dropped));
        QVERIFY(!pricingFromLiteLLMRow(QJsonValue(1), dropped));
    }

    // Without a table path the service falls back to its shipped resource, and the source names
    // the commit of that bundle.
    void shippedTable()
    {
        TempHome home;
        PricingService service(Endpoints::allAt(QUrl("http://127.0.0.1:9")));
        service.ensureLoaded();
        QCOMPARE(service.currentSource(), PricingSource::bundle("00035b69f416be24e2e323c13198d9b7d2d1bdf9"));
        const auto opus = service.pricing("claude-opus-4-8");
        QVERIFY(opus);
        QCOMPARE(opus->fastMultiplier, std::optional<double>(2.0));
        const auto sonnet = service.pricing("claude-sonnet-4-5-20250929");
        QVERIFY(sonnet && sonnet->inputAbove200k);
        QVERIFY(!service.pricing("sample_spec")); // all zero: dropped
        // The info line carries the model count and the commit prefix of the bundle.
        QVERIFY(home.logText().contains("[INFO] [Pricing] loaded 48 models from bundle (commit 00035b69"));
    }

    void noTableAtAll()
    {
        TempHome home;
        // A table path that does not exist leaves neither a bundle nor a download to load.
        PricingService service(Endpoints::allAt(QUrl("http://127.0.0.1:9")), home.filePath("missing.json"));
        // Two loads and a reload still log the no-source message exactly once.
        service.ensureLoaded();
        service.ensureLoaded();
        service.reloadIfFreshChanged();
        QVERIFY(!service.pricing("claude-opus-4-8"));
        // With nothing loaded the source still reports a bundle, with commit "unknown".
        QCOMPARE(service.currentSource(), PricingSource::bundle("unknown"));
        const QByteArray log = home.logText();
        QCOMPARE(log.count("no pricing source available — cost calc will return 0"), 1);
        QVERIFY(log.contains("[WARN] [Pricing] bundled pricing JSON not found or unparseable"));
    }

    void downloadedTableChoice_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("verifiedAt"); // undefined: no meta file
        QTest::addColumn<int>("fileDaysAgo");
        QTest::addColumn<bool>("fresh");
        // Seconds since epoch as a double, the form verifiedAt takes in the meta file.
        const auto daysAgo = [](int days) {
            return QJsonValue(double(Now.addDays(-days).toSecsSinceEpoch()));
        };
        const QJsonValue none(QJsonValue::Undefined);
        // A stamp one day old makes the file fresh although its modification time is 40 days back:
        // a readable verifiedAt outranks the file date.
        QTest::newRow("verified yesterday") << rawTable(10) << daysAgo(1) << 40 << true;
        // A 30-day-old stamp rejects even a file written now.
        QTest::newRow("verified 30 days ago") << rawTable(10) << daysAgo(30) << 0 << false;
        // Without a meta file the modification time decides: 0 days old is fresh, 31 days is not.
        QTest::newRow("no meta, new file") << rawTable(10) << none << 0 << true;
        QTest::newRow("no meta, old file") << rawTable(10) << none << 31 << false;
        // Nine rows fail the table check even with a recent stamp.
        QTest::newRow("nine Claude rows") << rawTable(9) << daysAgo(1) << 1 << false;
        // One bad row of another provider rejects the whole file.
        QTest::newRow("wrong type in another row")
            << rawTable(10, {{"gpt-x", QJsonObject{{"input_cost_per_token", "x"}}}}) << daysAgo(1) << 1
            << false;
        // A verification time no millisecond count holds is an undecodable meta file: the
        // file's own date decides.
        QTest::newRow("verified at 1e300, old file") << rawTable(10) << QJsonValue(1e300) << 31 << false;
        QTest::newRow("verified at -1e300, old file") << rawTable(10) << QJsonValue(-1e300) << 31 << false;
        QTest::newRow("verified at 1e300, new file") << rawTable(10) << QJsonValue(1e300) << 0 << true;
        // -9.2e15 seconds is -9.2e18 ms, still within a 64-bit millisecond count, so the meta file
        // decodes and its ancient stamp makes even a new file stale.
        QTest::newRow("verified at the far past") << rawTable(10) << QJsonValue(-9.2e15) << 0 << false;
    }
    void downloadedTableChoice()
    {
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, verifiedAt);
        QFETCH(int, fileDaysAgo);
        QFETCH(bool, fresh);
        TempHome home;
        PricingService service(Endpoints::allAt(QUrl("http://127.0.0.1:9")),
                               QStringLiteral(":/litellm-pricing.json"), [] { return Now; });
        // The test writes straight to freshPath, where a download would land.
        QFile file(service.freshPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body);
        QVERIFY(file.flush());
        const QDateTime mtime = Now.addDays(-fileDaysAgo);
        // Back-dating the file makes its age come from the file system, not the real clock.
        QVERIFY(file.setFileTime(mtime, QFileDevice::FileModificationTime));
        file.close();
        // An undefined verifiedAt means no meta file is written at all.
        if (!verifiedAt.isUndefined()) {
            QFile meta(service.metaPath());
            QVERIFY(meta.open(QIODevice::WriteOnly));
            meta.write(QJsonDocument(QJsonObject{{"verifiedAt", verifiedAt}}).toJson());
        }
        service.ensureLoaded();
        QCOMPARE(service.currentSource().kind,
                 fresh ? PricingSource::Kind::fresh : PricingSource::Kind::bundle);
        if (fresh) {
            QCOMPARE(service.currentSource().fetchedAt, mtime); // the file's date, not verifiedAt
            QVERIFY(service.pricing("claude-model-3"));
            QVERIFY(!service.pricing("gpt-4o")); // a download keeps only Claude rows
        }
    }

    void conditionalDownload()
    {
        TempHome home;
        LoopbackHttpServer server;
        // now is captured by reference, so later assignments move the service's clock.
        QDateTime now = Now;
        PricingService service(Endpoints::allAt(server.url()), QStringLiteral(":/litellm-pricing.json"),
                               [&now] { return now; });
        service.ensureLoaded();
        QCOMPARE(service.currentSource().kind, PricingSource::Kind::bundle);

        const QByteArray table = rawTable(10);
        server.enqueue(ok(table, "\"v1\""));
        // With no stored ETag the first refresh asks unconditionally.
        QCoro::waitFor(service.conditionalRefresh());
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(server.requests()[0].target,
                 QByteArray("/BerriAI/litellm/main/model_prices_and_context_window.json"));
        QVERIFY(server.requests()[0].header("If-None-Match").isEmpty());
        QFile fresh(service.freshPath());
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        QCOMPARE(fresh.readAll(), table);
        // The ETag is stored verbatim, quotes included, next to verifiedAt in seconds.
        QCOMPARE(readJson(service.metaPath()),
                 (QJsonObject{{"etag", "\"v1\""}, {"verifiedAt", double(Now.toSecsSinceEpoch())}}));
        QVERIFY(home.logText().contains("conditionalRefresh: 200 updated, wrote " +
                                        QByteArray::number(table.size()) +
                                        " bytes, 10 claude rows, etag=\"v1\""));
        // The new table is used from the next reload on.
        QCOMPARE(service.currentSource().kind, PricingSource::Kind::bundle);
        // Only this reload switches lookups to the downloaded table.
        service.reloadIfFreshChanged();
        QCOMPARE(service.currentSource().kind, PricingSource::Kind::fresh);

        // At most one request per 60 s.
        now = Now.addSecs(59);
        // 59 seconds after the last request the refresh returns without contacting the server.
        QCoro::waitFor(service.conditionalRefresh());
        QCOMPARE(server.requestCount(), 1);

        // 304 keeps the file and renews verifiedAt.
        const QDateTime freshMtime = QFileInfo(service.freshPath()).lastModified();
        // At exactly 60 seconds a request goes out, so the limit allows it at 60.
        now = Now.addSecs(60);
        server.enqueue(notModified());
        QCoro::waitFor(service.conditionalRefresh());
        QCOMPARE(server.requestCount(), 2);
        QCOMPARE(server.requests()[1].header("If-None-Match"), QByteArray("\"v1\""));
        // An unchanged modification time shows the 304 did not rewrite the table.
        QCOMPARE(QFileInfo(service.freshPath()).lastModified(), freshMtime);
        QCOMPARE(readJson(service.metaPath()),
                 (QJsonObject{{"etag", "\"v1\""}, {"verifiedAt", double(now.toSecsSinceEpoch())}}));
        QVERIFY(home.logText().contains(
            "[DEBUG] [Pricing] conditionalRefresh: 304 not-modified, re-stamped verifiedAt"));

        // A 200 without an ETag leaves it out, and the next request asks unconditionally.
        now = now.addSecs(60);
        server.enqueue(ok(rawTable(11)));
        QCoro::waitFor(service.conditionalRefresh());
        // With no ETag in the 200, the meta object has no etag key at all, not an empty one.
        QCOMPARE(readJson(service.metaPath()), (QJsonObject{{"verifiedAt", double(now.toSecsSinceEpoch())}}));
        now = now.addSecs(60);
        server.enqueue(notModified());
        QCoro::waitFor(service.conditionalRefresh());
        // Index 3 is the fourth request, the one after the ETag-less 200.
        QVERIFY(server.requests()[3].header("If-None-Match").isEmpty());
    }

    // Nothing of a refresh may outlive its service: the suspended request ends with it.
    void refreshEndsWhenTheServiceGoesAway()
    {
        TempHome home;
        LoopbackHttpServer server;
        // neverReply keeps the request pending so the refresh stays suspended.
        HttpResponse silent;
        silent.neverReply = true;
        server.enqueue(silent);
        auto service = std::make_unique<PricingService>(Endpoints::allAt(server.url()));
        const QString metaPath = service->metaPath();
        QCoro::Task<> refresh = service->conditionalRefresh();
        // QTRY waits until the request has reached the server before checking the task.
        QTRY_COMPARE(server.requestCount(), 1);
        QVERIFY(!refresh.isReady());
        // Destroying the service must complete the pending task and leave no meta file behind.
        service.reset();
        QVERIFY(refresh.isReady());
        QVERIFY(!QFile::exists(metaPath));

        // The detached form, as the refresh cycle starts it: the leak checker sees the rest.
        server.enqueue(silent);
        service = std::make_unique<PricingService>(Endpoints::allAt(server.url()));
        // refreshInBackground returns no task handle, so only the leak checker can see what
        // survives.
        service->refreshInBackground();
        QTRY_COMPARE(server.requestCount(), 2);
        service.reset();
        // Gives queued events a chance to run after the service is gone.
        QCoreApplication::processEvents();
    }

    void rejectedDownloadKeepsTheShippedTable()
    {
        TempHome home;
        LoopbackHttpServer server;
        PricingService service(Endpoints::allAt(server.url()));
        server.enqueue(ok(rawTable(9), "\"v1\""));
        QCoro::waitFor(service.conditionalRefresh());
        QCOMPARE(server.requestCount(), 1);
        // A rejected table writes neither file, so its ETag is not kept either.
        QVERIFY(!QFile::exists(service.freshPath()));
        QVERIFY(!QFile::exists(service.metaPath()));
        service.reloadIfFreshChanged();
        QCOMPARE(service.currentSource(), PricingSource::bundle("00035b69f416be24e2e323c13198d9b7d2d1bdf9"));
        QVERIFY(service.pricing("claude-opus-4-8"));
    }

    void rejectedAnswers_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("nine Claude rows")
            << ok(rawTable(9), "\"v2\"")
            << "[WARN] [Pricing] conditionalRefresh: 200 body not a usable pricing "
               "table (claude rows=9), keeping previous cache";
        // One row whose output price is a boolean makes the whole parse fail, logged as -1 rows.
        QTest::newRow("wrong type") << ok(rawTable(12, {{"claude-bad",
                                                         QJsonObject{{"output_cost_per_token", true}}}}))
                                    << "(claude rows=-1), keeping previous cache";
        // A body that is not JSON is reported the same way as a wrong type.
        QTest::newRow("not JSON") << ok("<html>") << "(claude rows=-1)";
        QTest::newRow("server error") << HttpResponse::text("down", 500)
                                      << "[WARN] [Pricing] conditionalRefresh: unexpected status 500";
        HttpResponse hangUp;
        hangUp.hangUp = true;
        QTest::newRow("connection dropped")
            << hangUp << "[WARN] [Pricing] conditionalRefresh: fetch failed — ";
        // The body ends before its announced length: what arrived is a whole table, yet the
        // transfer failed.
        const QByteArray whole = rawTable(12);
        HttpResponse cutOff = ok(whole);
        // Announcing 100 bytes more than are sent makes the transfer fail after a whole table has
        // arrived.
        cutOff.headers.append({QByteArray("Content-Length"), QByteArray::number(whole.size() + 100)});
        QTest::newRow("cut off after the status")
            << cutOff << "[WARN] [Pricing] conditionalRefresh: fetch failed — ";
    }
    void rejectedAnswers()
    {
        QFETCH(HttpResponse, response);
        QFETCH(QString, logLine);
        TempHome home;
        LoopbackHttpServer server;
        PricingService service(Endpoints::allAt(server.url()));
        const QByteArray previous = rawTable(10);
        // writeFile takes a path relative to the home directory, so the home prefix and its
        // separator are cut off.
        home.writeFile(QFileInfo(service.freshPath()).absoluteFilePath().mid(home.path().size() + 1),
                       previous);
        const QJsonObject meta{{"etag", "\"v1\""},
                               {"verifiedAt", double(QDateTime::currentSecsSinceEpoch())}};
        home.writeFile(QFileInfo(service.metaPath()).absoluteFilePath().mid(home.path().size() + 1),
                       QJsonDocument(meta).toJson());
        // The network stack resends a request whose connection dropped, so every attempt
        // gets the same answer.
        server.setHandler([response](const HttpRequest&) { return response; });
        QCoro::waitFor(service.conditionalRefresh());
        // At least one request, because dropped connections are resent.
        QVERIFY(server.requestCount() >= 1);
        // On failure the whole log is printed to show which line was missing.
        QVERIFY2(home.logText().contains(logLine.toUtf8()), home.logText().constData());
        QFile fresh(service.freshPath());
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        // Every rejected answer must leave the previous table and its meta file exactly as they
        // were.
        QCOMPARE(fresh.readAll(), previous);
        QCOMPARE(readJson(service.metaPath()), meta);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestPricingService)
#include "TestPricingService.moc"
