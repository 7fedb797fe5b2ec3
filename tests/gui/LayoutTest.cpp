// Every text of every window and page fits its control in English, whose
// texts are longer than the Italian ones in places; run at several scales.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTranslator>
#include <QTreeWidget>
#include <functional>

#include "manager/console/ConsoleDialog.h"
#include "manager/resources/ManagerResources.h"
#include "ui/Cp1252.h"
#include "ui/DialogWindow.h"
#include "ui/StaticControl.h"
#include "ui/Translations.h"
#include "wizard/pages/CWizardSheet.h"
#include "wizard/pages/DevicePasswordDialog.h"
#include "wizard/resources/WizardResources.h"
#include "wizard/resources/WizardStrings.h"

namespace {

// Where a text does not fit: "what: text" lines, empty when all fit.
QStringList cutTexts(const QWidget* window, const QString& where) {
    // Every visible descendant is checked by comparing the space a label, button or tree header
    // section needs for its text with the space it has. Each miss becomes one line naming where it
    // is, what it is, and the two sizes.
    QStringList cut;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo judges visibility within the window, so controls hidden inside it are
        // skipped.
        if (!w->isVisibleTo(window)) {
            continue;
        }
        const QFontMetrics metrics(w->font());
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            // Empty labels and labels that show a pixmap have no text to fit.
            if (label->text().isEmpty() || !label->pixmap().isNull()) {
                continue;
            }
            const QRect room = label->contentsRect();
            // The label's own alignment and word wrap are passed on, so a wrapped text is measured
            // broken into lines over the room's width, and then fails by height.
            const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            const QRect needed = metrics.boundingRect(room, flags, label->text());
            // Going over in either dimension counts as a cut: "Request Period (ms)" in 40x20 fails
            // by width, and a wrapped sentence in 60x14 fails by height.
            if (needed.width() > room.width() || needed.height() > room.height()) {
                cut << QStringLiteral("%1: label \"%2\" needs %3x%4 in %5x%6")
                           .arg(where, label->text())
                           .arg(needed.width())
                           .arg(needed.height())
                           .arg(room.width())
                           .arg(room.height());
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            if (button->text().isEmpty()) {
                continue;
            }
            // The size hint counts the button's margins and indicator as well as its text; only
            // the width is compared.
            const QSize needed = button->sizeHint();
            if (needed.width() > button->width()) {
                cut << QStringLiteral("%1: button \"%2\" needs %3 px, has %4")
                           .arg(where, button->text())
                           .arg(needed.width())
                           .arg(button->width());
            }
        } else if (const auto* tree = qobject_cast<const QTreeWidget*>(w)) {
            // Header items are not widgets, so each column is measured here.
            const QHeaderView* header = tree->header();
            for (int c = 0; c < tree->columnCount(); ++c) {
                const QString text = tree->headerItem()->text(c);
                // The text's advance plus the style's header margin on both sides, compared with
                // the column's current width.
                const int needed = QFontMetrics(header->font()).horizontalAdvance(text) +
                                   2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin);
                if (needed > header->sectionSize(c)) {
                    cut << QStringLiteral("%1: column \"%2\" needs %3 px, has %4")
                               .arg(where, text)
                               .arg(needed)
                               .arg(header->sectionSize(c));
                }
            }
        }
    }
    return cut;
}

} // namespace

// Each real window and page is shown with English texts installed, and every cut text from all of
// them is collected before the test fails once with the full list.
class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The manager's English texts are installed through the shared layer, which must report
        // English as the language actually set.
        QVERIFY(ui::installLanguage(*qApp, QStringLiteral("kavrelmanager"),
                                    ui::Language::English) == ui::Language::English);
        // Both programs' texts at once: their contexts do not overlap but for
        // the shared layer's, which read the same in both.
        auto* wizardTexts = new QTranslator(qApp);
        // The wizard's English file is loaded from the :/i18n resource into a translator owned by
        // the application.
        QVERIFY(wizardTexts->load(QStringLiteral("ostrimdevicewiz_en"), QStringLiteral(":/i18n")));
        QCoreApplication::installTranslator(wizardTexts);
        // One known text from each program shows that its translator is live; otherwise the checks
        // below would measure the Italian texts.
        QCOMPARE(QCoreApplication::translate("ostrim::res", "Nome"), QStringLiteral("Name"));
        QCOMPARE(QCoreApplication::translate("ConsoleDialog", "- Nessun Kavrel -"),
                 QStringLiteral("- No Kavrel -"));
    }

    // The check itself sees a text that does not fit, and only that.
    void aCutTextIsSeen() {
        // Each case builds one widget in a fresh window and says whether that widget must be
        // reported.
        struct Case {
            const char* what;
            std::function<QWidget*(QWidget*)> make;
            bool cut;
        };
        const QList<Case> cases = {
            {"one-line label too narrow",
             [](QWidget* p) {
                 auto* l = new QLabel(QStringLiteral("Request Period (ms)"), p);
                 // 40 pixels is far narrower than the text.
                 l->setGeometry(0, 0, 40, 20);
                 return l;
             },
             true},
            {"wrapped label too short",
             [](QWidget* p) {
                 auto* l = new QLabel(QStringLiteral("one two three four five six seven"), p);
                 l->setWordWrap(true);
                 // 14 pixels is too short for the several lines this sentence wraps to at 60
                 // pixels.
                 l->setGeometry(0, 0, 60, 14);
                 return l;
             },
             true},
            {"button too narrow",
             [](QWidget* p) {
                 auto* b = new QPushButton(QStringLiteral("Open WEB interface"), p);
                 b->setGeometry(0, 0, 30, 24);
                 return b;
             },
             true},
            {"label with room",
             [](QWidget* p) {
                 auto* l = new QLabel(QStringLiteral("OK"), p);
                 // A short word with ample room, so nothing may be reported.
                 l->setGeometry(0, 0, 200, 40);
                 return l;
             },
             false},
        };
        for (const Case& c : cases) {
            // Each window lives for one iteration and deletes its widget with it.
            QWidget window;
            window.resize(300, 100);
            c.make(&window);
            window.show();
            // Passes only when the list is non-empty in exactly the cases marked as cut.
            QVERIFY2(cutTexts(&window, QString()).isEmpty() != c.cut, c.what);
        }
    }

    void managerWindowsHoldTheirTexts() {
        kavrel::ConsoleDialog console;
        // The console's main window is checked first, then each dialog built from its template.
        ui::DialogWindow* window = console.create();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QStringList cut = cutTexts(window, QStringLiteral("console"));
        const ui::DialogTemplate* dialogs[] = {&kavrel::res::moduleEditorTemplate(),
                                               &kavrel::res::moduleRemovalTemplate(),
                                               &kavrel::res::aboutTemplate()};
        for (const ui::DialogTemplate* t : dialogs) {
            // Each template is shown as a popup window of its own and is labelled by its id in the
            // report.
            ui::DialogWindow dialog(*t, ui::DialogWindow::Kind::Popup);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            cut << cutTexts(&dialog, QStringLiteral("dialog %1").arg(t->id));
        }
        // All misses are reported together, one per line.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    void wizardPagesHoldTheirTexts() {
        ostrim::WizardState state;
        ostrim::CWizardSheet sheet(state);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QStringList cut;
        // The header band with each page's title and subtitle; the buttons
        // as the last page shows them.
        const QList<QLabel*> header =
            sheet.findChild<QWidget*>(QStringLiteral("headerBand"))->findChildren<QLabel*>();
        // The sheet's header band holds two labels: the title and the subtitle.
        QCOMPARE(header.size(), 2);
        for (const ui::WizardPage* page : {static_cast<ui::WizardPage*>(&sheet.welcome),
                                           static_cast<ui::WizardPage*>(&sheet.discovery),
                                           static_cast<ui::WizardPage*>(&sheet.networkSettings),
                                           static_cast<ui::WizardPage*>(&sheet.summary),
                                           static_cast<ui::WizardPage*>(&sheet.saveSettings),
                                           static_cast<ui::WizardPage*>(&sheet.finish)}) {
            // Each page's title and subtitle are written into the one shared header in turn and
            // measured there.
            header[0]->setText(page->headerTitle());
            header[1]->setText(ui::displayText(page->headerSubTitle()));
            cut << cutTexts(&sheet, QStringLiteral("header of %1").arg(page->headerTitle()));
        }
        // Both button sets are measured: Back with Finish, and Back with Next.
        sheet.applyWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_FINISH);
        cut << cutTexts(&sheet, QStringLiteral("buttons"));
        sheet.applyWizardButtons(ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
        cut << cutTexts(&sheet, QStringLiteral("buttons"));

        // Each page's own texts, the device table's columns as the page
        // names them, and the save page's status lines.
        for (ui::WizardPage* page : {static_cast<ui::WizardPage*>(&sheet.welcome),
                                     static_cast<ui::WizardPage*>(&sheet.discovery),
                                     static_cast<ui::WizardPage*>(&sheet.networkSettings),
                                     static_cast<ui::WizardPage*>(&sheet.summary),
                                     static_cast<ui::WizardPage*>(&sheet.saveSettings),
                                     static_cast<ui::WizardPage*>(&sheet.finish)}) {
            // Each page's template is shown in a window of its own.
            ui::DialogWindow window(page->dialogTemplate(), ui::DialogWindow::Kind::Popup);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // controlAs gives null when the page has no such control, so only a page with the
            // device list gets its columns named and sized.
            if (auto* list = window.controlAs<QTreeWidget>(ostrim::res::IDC_DEVICE_LIST)) {
                list->setHeaderLabels({ostrim::res::loadString(ostrim::res::IDS_COLUMN_ADDRESS),
                                       ostrim::res::loadString(ostrim::res::IDS_COLUMN_MAC),
                                       ostrim::res::loadString(ostrim::res::IDS_COLUMN_NAME),
                                       ostrim::res::loadString(ostrim::res::IDS_COLUMN_PRODUCT)});
                // Base widths, scaled the way the windows scale their pixels.
                const int widths[4] = {95, 110, 100, 120};
                for (int c = 0; c < 4; ++c) {
                    list->setColumnWidth(c, ui::DialogWindow::scaledPixels(widths[c]));
                }
            }
            if (auto* status = window.controlAs<ui::StaticControl>(ostrim::res::IDC_STATUS)) {
                // Each status text is set in turn and measured in place.
                for (int id : {ostrim::res::IDS_SAVING_NETWORK, ostrim::res::IDS_SAVE_PROBLEM,
                               ostrim::res::IDS_RESTARTING, ostrim::res::IDS_RECONFIGURE}) {
                    status->setText(ostrim::res::loadString(id));
                    cut << cutTexts(&window, QStringLiteral("save page status"));
                }
                // That page has already been checked once per status text, so the plain check
                // below is skipped for it.
                continue;
            }
            cut << cutTexts(&window, page->headerTitle());
        }
        // The password dialog opens over the sheet and is checked as well.
        ostrim::DevicePasswordDialog password(&sheet);
        password.show();
        QVERIFY(QTest::qWaitForWindowExposed(&password));
        cut << cutTexts(&password, QStringLiteral("password"));
        // The misses are joined one per line into the failure message.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
