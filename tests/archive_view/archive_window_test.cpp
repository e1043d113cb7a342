// The archive window offscreen over the reports a real transfer from the
// simulated tester archived in SQLite: listing and filtering, a location's
// trend with its exports, a workbook made again, and the archive location.
#include "archive_view/archive_window.h"
#include "archive/archive.h"
#include "archive_view/archive_handlers.h"
#include "archive_view/report_pages_window.h"
#include "archive_view/report_table_model.h"
#include "archive_view/trend_window.h"
#include "core/operation_runner.h"
#include "report/report_copies.h"
#include "transfer_fixture.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineSeries>
#include <QPrintDialog>
#include <QPushButton>
#include <QScatterSeries>
#include <QSettings>
#include <QTableView>
#include <QTimer>

#include <cstdlib>
#include <map>

namespace ksx4::test {
namespace {

using ::testing::HasSubstr;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The filter boxes alone.
class BoxesForm final : public ArchiveForm {
  public:
    std::map<ArchiveBox, QString> boxes;
    QString text(ArchiveBox box) const override {
        const auto found = boxes.find(box);
        return found == boxes.end() ? QString() : found->second;
    }
    void setText(ArchiveBox box, const QString& text) override { boxes[box] = text; }
    void listReports(const archive::ListFilter&) override {}
    std::optional<archive::ReportSummary> selectedReport() const override { return {}; }
    void showArchive(const archive::ArchiveLocation&) override {}
    void showTrend(const TrendHeading&, std::vector<TrendChart>) override {}
    void showReportPages(archive::ArchivedReport, ArchivedSheet) override {}
    void show() override {}
};

TEST(ArchiveFilterBoxes, BecomeAFilterOrTheProblemToTell) {
    const struct {
        QString location, since, until, tester, verdict;
        std::optional<QString> wantSince, wantUntil, wantVerdict;
        std::optional<int> wantTester;
        QString problem;  // part of the problem told; empty: a filter
    } cases[] = {
        {"", "", "", "", "Any", {}, {}, {}, {}, ""},
        {" tank ", "2026-03-01", "2026-03-31", "1001", "BAD", "2026-03-01T00:00:00",
         "2026-03-31T23:59:59", "BAD", 1001, ""},
        {"", "2026-3-1", "", "", "Any", {}, {}, {}, {}, "YYYY-MM-DD"},
        {"", "", "2026-02-30", "", "Any", {}, {}, {}, {}, "2026-02-30"},
        {"", "2026-04-01", "2026-03-01", "", "Any", {}, {}, {}, {}, "after the last"},
        {"", "", "", "10x1", "Any", {}, {}, {}, {}, "whole number"},
        {"", "", "", "-4", "Any", {}, {}, {}, {}, "whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.since + u'|' + c.until + u'|' + c.tester).toStdString());
        BoxesForm form;
        form.boxes = {{ArchiveBox::Location, c.location},
                      {ArchiveBox::Since, c.since},
                      {ArchiveBox::Until, c.until},
                      {ArchiveBox::Tester, c.tester},
                      {ArchiveBox::Verdict, c.verdict}};
        const auto result = filterFromBoxes(form);
        if (!c.problem.isEmpty()) {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            EXPECT_THAT(std::get<QString>(result).toStdString(),
                        HasSubstr(c.problem.toStdString()));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<archive::ListFilter>(result));
        const auto& f = std::get<archive::ListFilter>(result);
        EXPECT_EQ(f.text, c.location.trimmed());
        EXPECT_EQ(f.since, c.wantSince);
        EXPECT_EQ(f.until, c.wantUntil);
        EXPECT_EQ(f.testerSerial, c.wantTester);
        EXPECT_EQ(f.verdict, c.wantVerdict);
    }
}

class ArchiveWindowTest : public TransferTest {
  protected:
    void SetUp() override {
        location.engine = archive::ArchiveLocation::Engine::Sqlite;
        location.path = root.filePath(QStringLiteral("archive.sqlite"));
        putTester(sim::sampleTester({.reports = 8, .devices = 5}));
        session.copies = ReportCopies(location);
        transfer();
        ASSERT_EQ(outcome, Outcome::Done);
        ::setenv(archive::kArchiveEnvironment, location.path.toUtf8().constData(), 1);
        mnuReportArchive_Click(state, window, settings);
        deliver();
    }
    void TearDown() override { ::unsetenv(archive::kArchiveEnvironment); }

    void deliver() {
        window.session().waitIdle();
        QApplication::processEvents();
    }
    void click(QWidget* in, const char* name) {
        auto* button = in->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
        deliver();
    }
    std::vector<QString> listedLocations() {
        std::vector<QString> names;
        for (int row = 0; row < window.reports().rowCount(); ++row)
            names.push_back(window.reports().report(row).location);
        return names;
    }
    QString lastMessage() const {
        return ui.messages.empty() ? QString() : ui.messages.back().text;
    }

    archive::ArchiveLocation location;
    QSettings settings{root.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    OperationRunner runner{ui, [] {}};
    ArchiveWindow window{state, runner, settings};
};

TEST_F(ArchiveWindowTest, ListsTheTransferredReportsAndFiltersThemThroughTheBoxes) {
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.statusText(), QStringLiteral("Archive: ") + location.path);
    ASSERT_EQ(window.reports().rowCount(), 8);
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(window.reports().report(row).devices, 5);
        EXPECT_EQ(window.reports().data(window.reports().index(row, 1), Qt::DisplayRole),
                  QStringLiteral("KSX-4 1001"));
    }

    window.setText(ArchiveBox::Location, QStringLiteral("report 3"));
    click(&window, "cmdFilter");
    EXPECT_EQ(listedLocations(), std::vector<QString>{QStringLiteral("Report 3")});

    window.setText(ArchiveBox::Location, QString());
    window.setText(ArchiveBox::Tester, QStringLiteral("1002"));
    click(&window, "cmdFilter");
    EXPECT_EQ(window.reports().rowCount(), 0);

    window.setText(ArchiveBox::Since, QStringLiteral("yesterday"));
    click(&window, "cmdFilter");
    EXPECT_THAT(lastMessage().toStdString(), HasSubstr("YYYY-MM-DD"));
    // Its messages open over the archive window, not the main window.
    EXPECT_EQ(ui.origins.back(), &window);
}

TEST_F(ArchiveWindowTest, TrendDrawsEveryValueJudgedWithItsLimitAndExportsIt) {
    const archive::ReportSummary first = window.reports().report(0);
    window.setText(ArchiveBox::Location, QString());
    window.table()->setCurrentIndex(window.reports().index(0, 0));
    const int device = [&] {
        auto opened = archive::Archive::open(location, archive::Archive::Access::ReadOnly);
        auto& a = *std::get<std::unique_ptr<archive::Archive>>(opened);
        auto report = a.report(first.id);
        auto* found = std::get_if<std::optional<archive::ArchivedReport>>(&report);
        if (found == nullptr || !found->has_value()) return -1;
        const std::vector<archive::JudgedValue>& values = (*found)->values;
        const auto device = std::find_if(values.begin(), values.end(),
                                         [](const archive::JudgedValue& v) { return v.device; });
        return device == values.end() ? -1 : *device->device;
    }();
    ASSERT_GE(device, 0);
    window.setText(ArchiveBox::Device, QString::number(device));
    click(&window, "cmdTrend");

    TrendWindow* trend = window.trendWindow();
    ASSERT_NE(trend, nullptr);
    // An empty box: the selected row's segment.
    EXPECT_EQ(trend->windowTitle(), QStringLiteral("Trend of ") + first.location.trimmed());
    ASSERT_EQ(trend->chartCount(), 10);
    EXPECT_EQ(trend->chartTitle(0), QStringLiteral("Segment Voltage"));
    EXPECT_EQ(trend->chartTitle(9), QStringLiteral("Device %1 Retransmits").arg(device));
    for (int chart : {0, 1, 9}) {
        SCOPED_TRACE(chart);
        const QList<QAbstractSeries*> series = trend->chartView(chart)->chart()->series();
        ASSERT_EQ(series.size(), 5);  // values, limit, OK, WARN, BAD
        const auto* values = static_cast<QLineSeries*>(series[0]);
        const auto* limit = static_cast<QLineSeries*>(series[1]);
        qsizetype marked = 0;
        for (int j = 2; j < 5; ++j) marked += static_cast<QScatterSeries*>(series[j])->count();
        // The lowest signal is not judged where no device signal was seen.
        EXPECT_EQ(marked, values->count());
        EXPECT_GE(limit->count(), 1);
        if (chart == 0) {
            EXPECT_EQ(values->count(), 1);
            // Volts, as the workbook shows the voltage.
            EXPECT_LT(values->at(0).y(), 50.0);
        }
    }

    const QString png = root.filePath(QStringLiteral("voltage.png"));
    const QString pdf = root.filePath(QStringLiteral("voltage.pdf"));
    ui.saveDialogs = {{false, png, {}}, {false, pdf, {}}};
    click(trend, "cmdPNG0");
    click(trend, "cmdPDF0");
    // Named by segment, value and date; first in the user's documents (or
    // home) folder, not the program's, then where the last save went.
    const QFileInfo proposed(ui.saveRequests.at(0).proposedPath);
    EXPECT_EQ(proposed.fileName(), QStringLiteral("%1 - Segment Voltage - %2.png")
                                       .arg(first.location.trimmed(), first.reportTime().left(10)));
    EXPECT_NE(proposed.absolutePath(), QDir::currentPath());
    EXPECT_TRUE(proposed.absolutePath().startsWith(QDir::homePath()));
    EXPECT_EQ(QFileInfo(ui.saveRequests.at(1).proposedPath).absolutePath(),
              QFileInfo(png).absolutePath());
    EXPECT_FALSE(QImage(png).isNull());
    EXPECT_TRUE(fileBytes(pdf).startsWith("%PDF-"));
    EXPECT_TRUE(ui.messages.empty()) << lastMessage().toStdString();

    window.setText(ArchiveBox::Location, QStringLiteral("report 3"));
    click(&window, "cmdTrend");
    const auto* heading = window.trendWindow()->findChild<QLabel*>(QStringLiteral("lblTrend"));
    ASSERT_NE(heading, nullptr);
    EXPECT_THAT(heading->text().toStdString(), HasSubstr("</b>: the segment's 1 report,"));
}

// A trend is of one segment, within the boxes beside it, and says in words
// what it cannot show.
TEST_F(ArchiveWindowTest, TrendIsOfOneSegmentWithinTheBoxesAndSaysWhatIsMissing) {
    window.setText(ArchiveBox::Location, QStringLiteral("  REPORT 3 "));
    click(&window, "cmdTrend");
    ASSERT_TRUE(ui.messages.empty()) << lastMessage().toStdString();
    TrendWindow* trend = window.trendWindow();
    ASSERT_NE(trend, nullptr);
    QChart* voltage = trend->chartView(0)->chart();
    const auto* limit = static_cast<QLineSeries*>(voltage->series()[1]);
    // One report: its limit drawn across, its date once under its time.
    ASSERT_GE(limit->count(), 2);
    EXPECT_LT(limit->at(0).x(), limit->at(limit->count() - 1).x());
    const auto* time = qobject_cast<QDateTimeAxis*>(voltage->axes(Qt::Horizontal).first());
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->format(), QStringLiteral("HH:mm"));
    EXPECT_EQ(time->titleText().size(), 10);

    // A part of a name is the list's filter, not a segment.
    window.setText(ArchiveBox::Location, QStringLiteral("Report"));
    click(&window, "cmdTrend");
    EXPECT_THAT(lastMessage().toStdString(), HasSubstr("holds no report of segment \"Report\""));
    window.setText(ArchiveBox::Location, QStringLiteral("report 3"));
    window.setText(ArchiveBox::Since, QStringLiteral("2090-01-01"));
    click(&window, "cmdTrend");
    EXPECT_THAT(lastMessage().toStdString(),
                HasSubstr("None of the 1 report of segment \"report 3\" is within the boxes"));
    EXPECT_THAT(lastMessage().toStdString(), HasSubstr("from 2090-01-01"));

    const std::size_t messages = ui.messages.size();
    window.setText(ArchiveBox::Since, QStringLiteral("2000-01-01"));
    window.setText(ArchiveBox::Device, QStringLiteral("250"));
    click(&window, "cmdTrend");
    EXPECT_EQ(ui.messages.size(), messages) << lastMessage().toStdString();
    const auto* heading = trend->findChild<QLabel*>(QStringLiteral("lblTrend"));
    EXPECT_THAT(heading->text().toStdString(), HasSubstr("from 2000-01-01 (the boxes"));
    QChart* missing = trend->chartView(trend->chartCount() - 1)->chart();
    EXPECT_THAT(missing->title().toStdString(),
                HasSubstr("device 250 is in none of these 1 report"));
    for (QAbstractAxis* axis : missing->axes()) EXPECT_FALSE(axis->isVisible());
}

// Alt+O opens the report, Enter on a row too; Escape and Ctrl+W close each
// window; Refresh (F5) lists what was stored since.
TEST_F(ArchiveWindowTest, KeysOpenCloseAndRefreshAndPageButtonsFollowThePage) {
    std::map<QChar, QString> keys;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        if (auto* button = qobject_cast<QPushButton*>(w)) text = button->text();
        const qsizetype amp = text.indexOf(u'&');
        if (amp < 0 || amp + 1 >= text.size()) continue;
        const QChar key = text.at(amp + 1).toLower();
        EXPECT_FALSE(keys.count(key)) << text.toStdString() << " and " << keys[key].toStdString();
        keys[key] = text;
    }
    EXPECT_EQ(keys[u'o'], QStringLiteral("&Open Report"));

    window.table()->setCurrentIndex(window.reports().index(0, 0));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window.table(), &enter);
    deliver();
    ReportPagesWindow* pages = window.reportPagesWindow();
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->isVisible());
    auto* previous = pages->findChild<QPushButton*>(QStringLiteral("cmdPrevious"));
    auto* next = pages->findChild<QPushButton*>(QStringLiteral("cmdNext"));
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_EQ(next->isEnabled(), pages->pageCount() > 1);
    while (next->isEnabled()) click(pages, "cmdNext");
    EXPECT_EQ(pages->page(), pages->pageCount() - 1);
    EXPECT_EQ(previous->isEnabled(), pages->pageCount() > 1);

    window.setText(ArchiveBox::Location, QStringLiteral("report 3"));
    click(&window, "cmdTrend");
    for (QWidget* w : std::initializer_list<QWidget*>{pages, window.trendWindow(), &window}) {
        SCOPED_TRACE(w->objectName().toStdString());
        auto* close = w->findChild<QAction*>(QStringLiteral("actClose"));
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->shortcuts().contains(QKeySequence(Qt::Key_Escape)));
        EXPECT_TRUE(close->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+W"))));
        close->trigger();
        EXPECT_FALSE(w->isVisible());
    }

    {
        auto opened = archive::Archive::open(location);
        auto& a = *std::get<std::unique_ptr<archive::Archive>>(opened);
        auto report = a.report(window.reports().report(0).id);
        archive::ArchivedReport another = *std::get<std::optional<archive::ArchivedReport>>(report);
        another.summary.testerSerial = 4321;
        ASSERT_TRUE(std::holds_alternative<archive::StoreResult>(a.store(another)));
    }
    const int before = window.reports().rowCount();
    auto* refresh = window.findChild<QAction*>(QStringLiteral("actRefresh"));
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(refresh->shortcuts().contains(QKeySequence(Qt::Key_F5)));
    refresh->trigger();
    deliver();
    EXPECT_EQ(window.reports().rowCount(), before + 1);
}

TEST_F(ArchiveWindowTest, SaveWorkbookMakesTheTransferredWorkbookAgain) {
    window.table()->setCurrentIndex(window.reports().index(2, 0));
    const archive::ReportSummary chosen = window.reports().report(2);
    const auto imagesBefore = state.eepromImage;
    const QString again = root.filePath(QStringLiteral("again.xls"));
    ui.saveDialogs = {{false, again, {}}};
    click(&window, "cmdSaveWorkbook");

    EXPECT_TRUE(ui.messages.empty()) << lastMessage().toStdString();
    const QByteArray transferred = fileBytes(chosen.workbookPath);
    ASSERT_FALSE(transferred.isEmpty());
    EXPECT_EQ(fileBytes(again), transferred);
    EXPECT_EQ(state.eepromImage, imagesBefore);

    window.table()->setCurrentIndex({});
    click(&window, "cmdSaveWorkbook");
    EXPECT_THAT(lastMessage().toStdString(), HasSubstr("Choose a report"));
}

TEST_F(ArchiveWindowTest, ARowOpensItsPrintedPagesToPageThroughZoomSaveAndPrint) {
    const archive::ReportSummary chosen = window.reports().report(1);
    window.table()->setCurrentIndex(window.reports().index(1, 0));
    click(&window, "cmdOpenReport");
    ReportPagesWindow* pages = window.reportPagesWindow();
    ASSERT_NE(pages, nullptr);
    ASSERT_TRUE(ui.messages.empty()) << lastMessage().toStdString();
    EXPECT_TRUE(pages->isVisible());
    ASSERT_GE(pages->pageCount(), 1);
    const auto* pageLabel = pages->findChild<QLabel*>(QStringLiteral("lblPage"));
    EXPECT_EQ(pageLabel->text(), QStringLiteral("Page 1 of %1").arg(pages->pageCount()));
    // Letter paper at 96 dots per inch, then at half the zoom.
    EXPECT_EQ(pages->pageView()->size(), QSize(816, 1056));
    pages->findChild<QComboBox*>(QStringLiteral("cboZoom"))->setCurrentIndex(0);
    EXPECT_EQ(pages->pageView()->size(), QSize(408, 528));
    for (int next = 0; next < pages->pageCount(); ++next) click(pages, "cmdNext");
    EXPECT_EQ(pages->page(), pages->pageCount() - 1);
    click(pages, "cmdPrevious");
    EXPECT_EQ(pages->page(), std::max(pages->pageCount() - 2, 0));
    EXPECT_EQ(ui.origins.back(), pages);  // its dialogs open over the pages

    const QString pdf = root.filePath(QStringLiteral("pages.pdf"));
    const QString again = root.filePath(QStringLiteral("again.xls"));
    ui.saveDialogs = {{false, pdf, {}}, {false, again, {}}};
    click(pages, "cmdSavePdf");
    click(pages, "cmdSaveWorkbook");
    EXPECT_TRUE(ui.messages.empty()) << lastMessage().toStdString();
    QString time = reportTimeText(chosen).left(16);
    time.replace(u':', u'-');
    EXPECT_EQ(QFileInfo(ui.saveRequests.at(0).proposedPath).fileName(),
              QStringLiteral("%1 - %2.pdf").arg(chosen.location.trimmed(), time));
    EXPECT_EQ(QFileInfo(ui.saveRequests.at(1).proposedPath).absolutePath(),
              QFileInfo(pdf).absolutePath());
    EXPECT_TRUE(fileBytes(pdf).startsWith("%PDF-"));
    EXPECT_EQ(fileBytes(again), fileBytes(chosen.workbookPath));

    // "Print..." reaches Qt's print dialog; cancelling it prints nothing.
    QString dialogSeen;
    QTimer::singleShot(0, pages, [&dialogSeen] {
        if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            dialogSeen = dialog->objectName();
            dialog->reject();
        }
    });
    click(pages, "cmdPrint");
    EXPECT_EQ(dialogSeen, QStringLiteral("dlgPrint"));
    EXPECT_TRUE(ui.messages.empty()) << lastMessage().toStdString();
}

TEST_F(ArchiveWindowTest, ArchiveLocationIsKeptWithoutPasswordsAndTheVariableDecides) {
    click(&window, "cmdLocation");
    EXPECT_THAT(lastMessage().toStdString(), HasSubstr("KSX4_ARCHIVE"));
    EXPECT_TRUE(ui.inputPrompts.empty());

    ::unsetenv(archive::kArchiveEnvironment);
    ui.inputs = {QStringLiteral("postgresql://ann:secret@db.example/ksx4"), location.path};
    click(&window, "cmdLocation");
    ASSERT_EQ(ui.inputPrompts.size(), 2u);
    EXPECT_THAT(lastMessage().toStdString(), HasSubstr("Leave the password out"));
    for (const auto& m : ui.messages) EXPECT_FALSE(m.text.contains(QStringLiteral("secret")));
    EXPECT_EQ(settings.value(kArchiveLocationKey).toString(), location.path);
    EXPECT_EQ(window.statusText(), QStringLiteral("Archive: ") + location.path);
    EXPECT_EQ(window.reports().rowCount(), 8);

    // A file in a folder that is not there is refused with the reason,
    // typed or chosen; the file chooser then keeps the file chosen.
    const QString nowhere = root.filePath(QStringLiteral("no/such/folder/a.sqlite"));
    ui.inputs = {nowhere, location.path};
    click(&window, "cmdLocation");
    EXPECT_THAT(lastMessage().toStdString(), HasSubstr("no/such/folder does not exist"));
    EXPECT_EQ(settings.value(kArchiveLocationKey).toString(), location.path);
    const QString beside = root.filePath(QStringLiteral("beside.sqlite"));
    ui.saveDialogs = {{false, nowhere, {}}, {false, beside, {}}};
    ui.messages.clear();
    click(&window, "cmdArchiveFile");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_THAT(lastMessage().toStdString(), HasSubstr("does not exist"));
    EXPECT_EQ(ui.saveRequests.front().proposedPath, location.path);
    EXPECT_EQ(settings.value(kArchiveLocationKey).toString(), beside);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(nowhere).absolutePath()));

    // An archive that is not there is told under the table.
    ui.inputs = {root.filePath(QStringLiteral("elsewhere.sqlite"))};
    click(&window, "cmdLocation");
    EXPECT_EQ(window.reports().rowCount(), 0);
    EXPECT_THAT(window.statusText().toStdString(), HasSubstr("no archive there"));
}

}  // namespace
}  // namespace ksx4::test
