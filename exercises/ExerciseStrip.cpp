/*
 * Lays out the exercise panel and shows what its owner passes in; it judges no answer itself.
 * Presses go out through checkPressed, showMePressed and nextPressed, and the owner reads Answer()
 * and responds with the Show and Set methods. ShowTask derives both the validator and the visible
 * pad keys from one base, so typing and tapping admit the same digits. Neither ShowTask nor
 * ShowEnd touches the three buttons, so SetButtons has to be called alongside them.
 */
#include "ExerciseStrip.h"

#include "NumberRules.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Word wrap lets a long text grow downwards instead of widening the strip.
QLabel* Line(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setAccessibleName(name);
    return label;
}

} // namespace

ExerciseStrip::ExerciseStrip(QWidget* parent)
    : QWidget(parent), progress_(Line(this, QStringLiteral("Avanzamento"))),
      stars_(Line(this, QStringLiteral("Stelle"))), task_(Line(this, QStringLiteral("Esercizio"))),
      answerLabel_(new QLabel(QStringLiteral("Risposta"), this)), answer_(new QLineEdit(this)),
      digits_(new QRegularExpressionValidator(this)), padBox_(new QWidget(this)),
      check_(new QPushButton(QStringLiteral("Controlla"), this)),
      showMe_(new QPushButton(QStringLiteral("Mostrami"), this)),
      next_(new QPushButton(QStringLiteral("Avanti"), this)),
      feedback_(Line(this, QStringLiteral("Risultato")))
{
    setObjectName(QStringLiteral("ExerciseStrip"));
    setAccessibleName(QStringLiteral("Esercizi"));
    setAutoFillBackground(true);
    // The bead buttons' face; every control below inherits it, so that the
    // zoom, which scales this one face, scales them all.
    QFont face;
    face.setFamilies({QStringLiteral("DejaVu Sans")});
    face.setPixelSize(32);
    setFont(face);

    stars_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    answerLabel_->setBuddy(answer_);
    answer_->setAccessibleName(QStringLiteral("Risposta"));
    answer_->setMaxLength(4);
    // The length limit and the validator hold for the pad too, since TypeDigit goes through the
    // field's insert().
    answer_->setValidator(digits_);
    // Enter is passed on without asking whether check_ is enabled. An empty field counts as valid
    // input as well, so the receiver must be ready for an empty answer.
    connect(answer_, &QLineEdit::returnPressed, this, &ExerciseStrip::checkPressed);

    // The pad is for fingers: its keys never take the focus from the answer.
    auto* pad = new QGridLayout(padBox_);
    pad->setContentsMargins(0, 0, 0, 0);
    pad->setSpacing(4);
    // All sixteen keys are made once, enough for bases up to 16; ShowTask then shows those the
    // base needs.
    for (int value = 0; value < 16; ++value) {
        const QChar digit = QLatin1Char(DigitFor(value));
        auto* key = new QPushButton(QString(digit), padBox_);
        key->setFocusPolicy(Qt::NoFocus);
        key->setAccessibleName(QStringLiteral("Cifra ") + digit);
        key->setMinimumSize(44, 48);
        // Ignoring the width hint lets the eight columns shrink with the strip, down to the
        // minimum of 44, whatever the font size asks for.
        key->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        connect(key, &QPushButton::clicked, this, [this, digit] { TypeDigit(digit); });
        // Two rows of eight: value 11 lands in row 1, column 3.
        pad->addWidget(key, value / 8, value % 8);
        pad_[std::size_t(value)] = key;
    }

    // Space or Enter presses the focused one, as on the bead buttons.
    for (QPushButton* button : {check_, showMe_, next_}) {
        button->setAutoDefault(true);
    }
    check_->setAccessibleName(QStringLiteral("Controlla"));
    showMe_->setAccessibleName(QStringLiteral("Mostrami"));
    next_->setAccessibleName(QStringLiteral("Avanti"));
    connect(check_, &QPushButton::clicked, this, &ExerciseStrip::checkPressed);
    connect(showMe_, &QPushButton::clicked, this, &ExerciseStrip::showMePressed);
    connect(next_, &QPushButton::clicked, this, &ExerciseStrip::nextPressed);

    auto* top = new QHBoxLayout;
    top->addWidget(progress_, 1);
    top->addWidget(stars_);
    auto* answerRow = new QHBoxLayout;
    answerRow->addWidget(answerLabel_);
    answerRow->addWidget(answer_, 1);
    auto* buttons = new QGridLayout;
    buttons->addWidget(check_, 0, 0);
    buttons->addWidget(next_, 0, 1);
    buttons->addWidget(showMe_, 1, 0, 1, 2);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addLayout(top);
    column->addWidget(task_);
    column->addLayout(answerRow);
    column->addWidget(padBox_);
    column->addLayout(buttons);
    column->addWidget(feedback_);
    // Takes up the spare height, so the rows stay together at the top.
    column->addStretch(1);

    // Tab goes from the answer to the buttons, in reading order.
    setTabOrder(answer_, check_);
    setTabOrder(check_, next_);
    setTabOrder(next_, showMe_);
    SetButtons(true, false, false);
}

void ExerciseStrip::ShowTask(const QString& words, const QString& progress, const QString& stars,
                             bool answered, std::int32_t base)
{
    progress_->setText(progress);
    stars_->setText(stars);
    task_->setText(words);
    feedback_->clear();
    answer_->clear();
    // The base's digits, in either case, and nothing else.
    QString allowed = QStringLiteral("0-") + QLatin1Char(DigitFor(std::min(base, 10) - 1));
    // Base 5 stops at 0-4. Base 12 has 0-9 from above and adds A-B and a-b, so the finished class
    // is [0-9A-Ba-b].
    if (base > 10) {
        const QChar last = QLatin1Char(DigitFor(base - 1));
        allowed += QStringLiteral("A-") + last + QStringLiteral("a-") + last.toLower();
    }
    // The validator matches the whole text, so one foreign character is enough to refuse an input;
    // the star lets the field be empty.
    digits_->setRegularExpression(QRegularExpression(QStringLiteral("[%1]*").arg(allowed)));
    for (int value = 0; value < 16; ++value) {
        // For base 12 the keys 0 to 9, A and B stay and the last four are hidden.
        pad_[std::size_t(value)]->setVisible(value < base);
    }
    answerLabel_->setVisible(answered);
    answer_->setVisible(answered);
    padBox_->setVisible(answered);
}

// The progress text and the last feedback stay on show; only the task, the stars and the answer's
// widgets change.
void ExerciseStrip::ShowEnd(const QString& words, const QString& stars)
{
    task_->setText(words);
    stars_->setText(stars);
    answerLabel_->hide();
    answer_->hide();
    padBox_->hide();
}

void ExerciseStrip::ShowFeedback(bool right, const QString& text)
{
    // The sign says it as the words do; the colour only adds to it.
    feedback_->setText((right ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + text);
    // Works on a copy of the label's palette, so its other colours are kept.
    QPalette palette = feedback_->palette();
    palette.setColor(QPalette::WindowText, right ? QColor(0, 110, 0) : QColor(150, 0, 0));
    feedback_->setPalette(palette);
}

void ExerciseStrip::SetStars(const QString& stars)
{
    stars_->setText(stars);
}

void ExerciseStrip::SetButtons(bool check, bool showMe, bool next)
{
    check_->setEnabled(check);
    // Hidden when not offered, while the other two are only greyed and keep their places.
    showMe_->setVisible(showMe);
    next_->setEnabled(next);
}

// The text as typed: it may be empty, and letter digits may be in either case, so the caller has
// to allow for both.
QString ExerciseStrip::Answer() const
{
    return answer_->text();
}

void ExerciseStrip::TypeDigit(QChar digit)
{
    // isVisible() is also false while a parent is hidden, so a digit counts only when the child
    // can see the field. The digit goes in at the cursor and replaces any selection.
    if (answer_->isVisible() && answer_->isEnabled()) {
        answer_->insert(QString(digit));
    }
}

void ExerciseStrip::FocusAnswer()
{
    // Unlike a Tab, this reason does not make the field select its text, which the next digit
    // would overwrite.
    answer_->setFocus(Qt::OtherFocusReason);
}
