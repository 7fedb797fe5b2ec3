/*
 * Builds a Wizard97-style dialog that shows dialog-template pages one at a time in a stacked
 * widget, under a header band and beside an optional watermark. addPage attaches each WizardPage
 * and sets its owner; its window is created on first activation with the sheet as event filter, so
 * Enter and Escape reach actOnKey wherever the focus sits. Back, Next and Finish call the page's
 * handlers, then activate the neighbouring page unless a handler moved or closed the sheet. Pages
 * change the buttons by posting flags through setWizardButtons.
 */
#include "ui/WizardSheet.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/Accessibility.h"
#include "ui/Cp1252.h"

namespace ui {

namespace {

constexpr int kHeaderHeight = 58; // the header image's height

// White band with the header image at its right end, under the texts.
class HeaderBand : public QWidget {
public:
    HeaderBand(const QPixmap& image, QWidget* parent) : QWidget(parent), picture(image) {}

protected:
    // Clears to white, then draws the image flush right and centred vertically: an image 40 high
    // in the 58-pixel band starts at y = 9.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!picture.isNull()) {
            const QSize size = picture.deviceIndependentSize().toSize();
            painter.drawPixmap(width() - size.width(), (height() - size.height()) / 2, picture);
        }
    }

private:
    QPixmap picture;
};

} // namespace

// Keeps only a reference to the template, so the template must outlive the page.
WizardPage::WizardPage(const DialogTemplate& dialogTemplate, QString headerTitle,
                       QString headerSubTitle)
    : source(dialogTemplate), title(std::move(headerTitle)), subTitle(std::move(headerSubTitle)) {}

// The window's parent is the stack; the QPointer reads null once Qt has deleted it, and deleting
// null does nothing.
WizardPage::~WizardPage() {
    delete page.data();
}

// Called by activate on first activation, after addPage has set owner, which is installed as the
// event filter below.
void WizardPage::createWindow(QWidget* parent) {
    page = new DialogWindow(source, DialogWindow::Kind::Child, parent);
    // Read out as the page's title.
    page->setWindowTitle(title);
    // A page is a dialog of its own, which Escape would hide: the sheet takes
    // Enter and Escape before any control of the page sees them.
    page->installEventFilter(owner);
    // Only controls that exist now get the filter; one created later would see Enter and Escape
    // itself.
    for (QWidget* control : page->findChildren<QWidget*>()) {
        control->installEventFilter(owner);
    }
    // The lambdas capture this, so the page must outlive its window.
    page->onAppMessage = [this](unsigned m, std::uintptr_t w, std::uintptr_t l) {
        onAppMessage(m, w, l);
    };
    page->onTimer = [this](int id) { onTimer(id); };
}

// Dropped when the page has no sheet. Queued, so a call from inside a handler takes effect after
// activate or goNext returns; queued calls run in order, so the last one decides.
void WizardPage::setWizardButtons(unsigned flags) {
    if (WizardSheet* s = owner) {
        QMetaObject::invokeMethod(
            s, [s, flags] { s->applyWizardButtons(flags); }, Qt::QueuedConnection);
    }
}

WizardSheet::WizardSheet(const QString& caption, const QPixmap& watermark, const QPixmap& header,
                         QWidget* parent)
    : QDialog(parent), watermarkImage(watermark), headerImage(header) {
    installAccessibility();
    setWindowTitle(caption);
    setFont(DialogWindow::dialogFont());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header band: title and subtitle on white, over the header image, which
    // is drawn at the band's right end.
    auto* band = new HeaderBand(headerImage, this);
    band->setObjectName(QStringLiteral("headerBand"));
    band->setFixedHeight(kHeaderHeight);
    auto* texts = new QVBoxLayout(band);
    texts->setContentsMargins(22, 8, 8, 6);
    texts->setSpacing(2);
    titleLabel = new QLabel(band);
    QFont bold = font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    subTitleLabel = new QLabel(band);
    subTitleLabel->setWordWrap(true);
    subTitleLabel->setContentsMargins(22, 0, 0, 0);
    subTitleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(titleLabel);
    texts->addWidget(subTitleLabel, 1);
    outer->addWidget(band);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    outer->addWidget(rule);

    // Body: the watermark down the left, the current page beside it.
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // Without a watermark no label is made, and addPage then skips sizing it.
    if (!watermarkImage.isNull()) {
        watermarkLabel = new QLabel(this);
        watermarkLabel->setObjectName(QStringLiteral("watermark"));
        // Its foot (the device) matters most: shown from the bottom up.
        watermarkLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        watermarkLabel->setPixmap(watermarkImage);
        watermarkLabel->setFixedWidth(
            static_cast<int>(watermarkImage.deviceIndependentSize().width()));
        body->addWidget(watermarkLabel);
    }
    stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("wizardPages"));
    body->addWidget(stack, 1);
    outer->addLayout(body, 1);

    auto* rule2 = new QFrame(this);
    rule2->setFrameShape(QFrame::HLine);
    rule2->setFrameShadow(QFrame::Sunken);
    outer->addWidget(rule2);

    // Buttons. The pages tell the operator to press "Avanti" and "Fine", the
    // captions of the original platform; Qt's Italian for Next is
    // "Successivo", and its translations are an optional package, so every
    // button carries its own caption, translated with the program's texts.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 8, 10, 10);
    buttons->addStretch(1);
    back = new QPushButton(tr("< &Indietro"), this);
    next = new QPushButton(tr("&Avanti >"), this);
    finish = new QPushButton(tr("&Fine"), this);
    cancel = new QPushButton(tr("Annulla"), this);
    // No button is default or auto-default, so Enter is not taken by QDialog's default button but
    // by actOnKey, which picks Next or Finish.
    for (QPushButton* b : {back, next, finish, cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumWidth(DialogWindow::toPixels(50, 14).width());
    }
    buttons->addWidget(back);
    buttons->addWidget(next);
    buttons->addWidget(finish);
    buttons->addSpacing(8);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    // Until a page posts its flags, only Cancel works.
    finish->hide();
    back->setEnabled(false);
    next->setEnabled(false);

    connect(back, &QPushButton::clicked, this, [this] { goBack(); });
    connect(next, &QPushButton::clicked, this, [this] { goNext(); });
    connect(finish, &QPushButton::clicked, this, [this] { goFinish(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

void WizardSheet::addPage(WizardPage* page) {
    page->owner = this;
    pages.push_back(page);
    // The sheet is as large as its largest page.
    QSize largest;
    for (const WizardPage* p : pages) {
        largest = largest.expandedTo(
            DialogWindow::toPixels(p->dialogTemplate().width, p->dialogTemplate().height));
    }
    stack->setFixedSize(largest);
    if (watermarkLabel) {
        watermarkLabel->setFixedHeight(largest.height());
    }
}

WizardPage* WizardSheet::currentPage() const {
    return current >= 0 && current < pageCount() ? pages[static_cast<std::size_t>(current)]
                                                 : nullptr;
}

void WizardSheet::start() {
    // current < 0 makes this run once although exec and showEvent both call it; with no pages
    // nothing is activated.
    if (current < 0 && !pages.empty()) {
        activate(0);
    }
}

int WizardSheet::exec() {
    start();
    return QDialog::exec();
}

void WizardSheet::showEvent(QShowEvent* event) {
    start();
    QDialog::showEvent(event);
}

void WizardSheet::activate(int index) {
    // Out-of-range indexes, as from Next on the last page or Back on the first, are ignored.
    if (index < 0 || index >= pageCount()) {
        return;
    }
    WizardPage* page = pages[static_cast<std::size_t>(index)];
    const bool first = page->window() == nullptr;
    // The window is made and added only on first activation; onInitDialog then runs once, after
    // the stack shows the window, while onSetActive runs on every activation.
    if (first) {
        page->createWindow(stack);
        stack->addWidget(page->window());
    }
    // The focus follows the operator onto the new page unless it rests on
    // one of the sheet's buttons.
    const QWidget* focus = QApplication::focusWidget();
    const bool focusOnButton =
        focus && focus->isEnabled() &&
        (focus == back || focus == next || focus == finish || focus == cancel);
    // Set before the handlers run, so a handler reading currentIndex sees the new page.
    current = index;
    titleLabel->setText(page->headerTitle());
    subTitleLabel->setText(displayText(page->headerSubTitle()));
    stack->setCurrentWidget(page->window());
    if (first) {
        page->onInitDialog();
    }
    page->onSetActive();
    if (!focusOnButton) {
        focusFirstControl(page->window());
    }
    emit pageChanged(index);
}

void WizardSheet::focusFirstControl(QWidget* pageWindow) {
    // Walks the focus chain from the page window until it comes round to it again and takes the
    // first descendant that accepts Tab focus, is enabled, is visible within the page and has no
    // focus proxy; if none qualifies the focus stays where it was.
    for (QWidget* w = pageWindow->nextInFocusChain(); w && w != pageWindow;
         w = w->nextInFocusChain()) {
        if (pageWindow->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
            w->isVisibleTo(pageWindow) && !w->focusProxy()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void WizardSheet::applyWizardButtons(unsigned flags) {
    // Finish replaces Next when its flag is set and is then always enabled: flags 5 (BACK |
    // FINISH) enable Back, hide Next and show an enabled Finish.
    back->setEnabled(flags & PSWIZB_BACK);
    const bool showFinish = flags & PSWIZB_FINISH;
    next->setVisible(!showFinish);
    finish->setVisible(showFinish);
    next->setEnabled(flags & PSWIZB_NEXT);
    finish->setEnabled(showFinish);
}

void WizardSheet::goNext() {
    if (WizardPage* page = currentPage()) {
        const int from = current;
        // false keeps the sheet on this page.
        if (!page->onWizardNext()) {
            return;
        }
        // A handler may have moved the sheet already (or closed it).
        if (current == from && isVisible()) {
            activate(from + 1);
        }
    }
}

void WizardSheet::goBack() {
    if (WizardPage* page = currentPage()) {
        const int from = current;
        page->onWizardBack();
        // From the first page this is -1, which activate ignores.
        if (current == from && isVisible()) {
            activate(from - 1);
        }
    }
}

void WizardSheet::goFinish() {
    if (WizardPage* page = currentPage()) {
        page->onWizardFinish();
    }
    // Finish cannot be refused: the sheet is accepted whatever the handler does.
    accept();
}

// Codes other than the four PSBTN_ values do nothing.
void WizardSheet::pressButton(int button) {
    switch (button) {
    case PSBTN_BACK:
        goBack();
        break;
    case PSBTN_NEXT:
        goNext();
        break;
    case PSBTN_FINISH:
        goFinish();
        break;
    case PSBTN_CANCEL:
        reject();
        break;
    default:
        break;
    }
}

bool WizardSheet::actOnKey(const QKeyEvent* key) {
    // Keypad Enter carries KeypadModifier, masked here so it counts as plain; any other modifier,
    // as in Ctrl+Enter, leaves the key to the control.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain) {
        return false;
    }
    switch (key->key()) {
    case Qt::Key_Escape:
        pressButton(PSBTN_CANCEL);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // applyWizardButtons never shows both, so at most one of these branches can apply.
        if (finish->isVisible() && finish->isEnabled()) {
            finish->click();
        } else if (next->isVisible() && next->isEnabled()) {
            next->click();
        }
        // Consumed even when neither button is usable, so a page control never acts on Enter.
        return true;
    default:
        return false;
    }
}

void WizardSheet::keyPressEvent(QKeyEvent* event) {
    if (actOnKey(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool WizardSheet::eventFilter(QObject* watched, QEvent* event) {
    // True swallows the key, so the filtered page window or control never receives it.
    if (event->type() == QEvent::KeyPress && actOnKey(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ui
