#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <vector>

#include "ui/DialogTemplate.h"
#include "ui/DialogWindow.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace ui {

class WizardSheet;

// Wizard button flags and the buttons a page can press by program.
inline constexpr unsigned PSWIZB_BACK = 1;
inline constexpr unsigned PSWIZB_NEXT = 2;
inline constexpr unsigned PSWIZB_FINISH = 4;
inline constexpr int PSBTN_BACK = 0;
inline constexpr int PSBTN_NEXT = 1;
inline constexpr int PSBTN_FINISH = 2;
inline constexpr int PSBTN_CANCEL = 5;

// One page of a wizard: a dialog template shown under the sheet's header band
// with its own title and subtitle. The page's window is made the first time
// the page becomes active.
class WizardPage {
public:
    WizardPage(const DialogTemplate& dialogTemplate, QString headerTitle, QString headerSubTitle);
    WizardPage(const WizardPage&) = delete;
    WizardPage& operator=(const WizardPage&) = delete;
    virtual ~WizardPage();

    DialogWindow* window() const { return page; }
    WizardSheet* sheet() const { return owner; }
    const QString& headerTitle() const { return title; }
    const QString& headerSubTitle() const { return subTitle; }
    const DialogTemplate& dialogTemplate() const { return source; }

    // Asks the sheet for these buttons (PSWIZB_*). The request is posted: it
    // takes effect after the current handler returns, and the last request
    // made within one handler wins.
    void setWizardButtons(unsigned flags);

    // Handlers. The sheet moves on after them; only Next can be refused, by
    // a page that has nothing to go on with (false: stay on the page).
    virtual void onInitDialog() {}
    virtual void onSetActive() {}
    virtual bool onWizardNext() { return true; }
    virtual void onWizardBack() {}
    virtual void onWizardFinish() {}
    virtual void onAppMessage(unsigned /*message*/, std::uintptr_t /*wParam*/,
                              std::uintptr_t /*lParam*/) {}
    virtual void onTimer(int /*id*/) {}

private:
    friend class WizardSheet;
    void createWindow(QWidget* parent);

    const DialogTemplate& source;
    QString title;
    QString subTitle;
    WizardSheet* owner = nullptr;
    QPointer<DialogWindow> page;
};

// A Wizard97-style sheet: a white header band with the current page's title,
// subtitle and the header image; a watermark down the left; the pages; and
// Back / Next (or Finish) / Cancel. The sheet closes on Finish and on Cancel.
// Wherever the focus is, Escape is Cancel and Enter presses Next (or Finish)
// when it is enabled.
class WizardSheet : public QDialog {
    Q_OBJECT

public:
    WizardSheet(const QString& caption, const QPixmap& watermark, const QPixmap& header,
                QWidget* parent = nullptr);

    // Pages in their order; the first one is shown when the sheet starts.
    void addPage(WizardPage* page);
    // Activates the first page (exec() and show() do it when not yet done).
    void start();

    int currentIndex() const { return current; }
    WizardPage* currentPage() const;
    int pageCount() const { return static_cast<int>(pages.size()); }

    // Acts as the operator pressing a button, whether it is enabled or not.
    void pressButton(int button);
    // Applies a button request at once (pages post theirs: setWizardButtons).
    void applyWizardButtons(unsigned flags);

    QPushButton* backButton() const { return back; }
    QPushButton* nextButton() const { return next; }
    QPushButton* finishButton() const { return finish; }
    QPushButton* cancelButton() const { return cancel; }
    bool hasWatermark() const { return !watermarkImage.isNull(); }
    bool hasHeaderImage() const { return !headerImage.isNull(); }

    int exec() override;

signals:
    void pageChanged(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enter and Escape as the sheet takes them; false for other keys.
    bool actOnKey(const QKeyEvent* key);
    void activate(int index);
    void focusFirstControl(QWidget* pageWindow);
    void goNext();
    void goBack();
    void goFinish();

    std::vector<WizardPage*> pages;
    int current = -1;
    QPixmap watermarkImage;
    QPixmap headerImage;
    QLabel* titleLabel = nullptr;
    QLabel* subTitleLabel = nullptr;
    QLabel* watermarkLabel = nullptr;
    QStackedWidget* stack = nullptr;
    QPushButton* back = nullptr;
    QPushButton* next = nullptr;
    QPushButton* finish = nullptr;
    QPushButton* cancel = nullptr;
};

} // namespace ui
