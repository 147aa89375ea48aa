/*
 * Runs a round of exercises: puts each task on the abacus and in the strip, has the round judge
 * the answer, and plays the solution on a timer. The strip's signals arrive at Check, ShowMe and
 * Next, which change the round and then bring the buttons, the lock and the spoken words into line
 * with it. A non-empty plan_ is the only sign that a solution is playing: Check, Next and NewBase
 * then do nothing, and UpdateButtons reads it too, so the plan has to be set or cleared before
 * that call.
 */
#include "Exercises.h"

#include "Announcer.h"
#include "ExerciseCheck.h"
#include "ExerciseSounds.h"
#include "ExerciseStrip.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

// The base is read through board_ because the parameter has already been moved from; this works
// only while board_ is declared before round_. The state callback must be callable during
// construction.
Exercises::Exercises(QWidget* layout, Board board, const ExerciseSettings& settings,
                     std::uint32_t seed)
    : QObject(layout), board_(std::move(board)), settings_(settings),
      round_(settings, board_.state().Base, seed), strip_(new ExerciseStrip(layout))
{
    strip_->setGeometry(ExerciseStrip::Left, 0, ExerciseStrip::Width, ExerciseStrip::Height);
    strip_->hide();
    beat_.setInterval(ShowMeBeat);
    connect(&beat_, &QTimer::timeout, this, &Exercises::PlayStep);
    connect(strip_, &ExerciseStrip::checkPressed, this, &Exercises::Check);
    connect(strip_, &ExerciseStrip::showMePressed, this, &Exercises::ShowMe);
    connect(strip_, &ExerciseStrip::nextPressed, this, &Exercises::Next);
}

// Defined here, where ExerciseSounds is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
Exercises::~Exercises() = default;

void Exercises::Enter()
{
    strip_->show();
    // NewBase ignores a change made while the strip is hidden, so the round catches up with the
    // abacus here.
    if (round_.Task().Base != board_.state().Base) {
        round_.NewBase(board_.state().Base);
    }
    if (round_.Over()) {
        ShowEnd();
        return;
    }
    BeginTask();
}

void Exercises::Leave()
{
    beat_.stop();
    plan_.clear();
    board_.lock(false);
    board_.hideNumbers(false);
    strip_->hide();
}

void Exercises::BeginTask()
{
    const ExerciseTask& task = round_.Task();
    const bool read = task.Kind == ExerciseKind::Read;
    // A reading task or an interrupted playback may have left the lock on, so it comes off before
    // the start is set and goes back only for a reading task.
    board_.lock(false);
    board_.setStart(StateOf(task.Start, task.Base));
    board_.lock(read);
    board_.hideNumbers(read || settings_.HideNumbers);
    strip_->ShowTask(Q(round_.Words()), Q(round_.ProgressText()), Stars(), read, task.Base);
    UpdateButtons();
    // Said before the focus moves: a screen reader that takes the words
    // from the focused control's description (Orca before 45.2) says them
    // from where the child is, then names the control the focus goes to.
    Say(strip_->TaskLabel(), Q(round_.ProgressText()) + QStringLiteral(". ") + Q(round_.Words()));
    if (read) {
        strip_->FocusAnswer();
    } else {
        board_.focusAbacus();
    }
}

void Exercises::Check()
{
    if (round_.Over() || Playing() || !strip_->isVisible()) {
        return;
    }
    // Taken before the check, which can change it: the focus moves to "Avanti" on the check that
    // solves the task, not on a later right one.
    const bool wasDone = round_.Done();
    const ExerciseVerdict verdict = round_.Check(board_.state(), strip_->Answer().toStdString());
    strip_->ShowFeedback(verdict.Right, Q(verdict.Text));
    strip_->SetStars(Stars());
    UpdateButtons();
    Say(strip_->FeedbackLabel(), Q(verdict.Text));
    if (settings_.Sounds) {
        if (!sounds_) {
            sounds_ = std::make_unique<ExerciseSounds>();
        }
        sounds_->Play(verdict.Right);
    }
    if (verdict.Right && !wasDone) {
        // Nothing more to do on the abacus until "Avanti".
        board_.lock(false);
        strip_->NextButton()->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT checked(verdict.Right);
}

void Exercises::ShowMe()
{
    plan_ = round_.ShowMe();
    // Empty with the task done means no step is needed, and PlayStep goes straight to its closing
    // part. Empty with the task still open leaves everything as it was.
    if (plan_.empty() && !round_.Done()) {
        return;
    }
    UpdateButtons();
    played_ = 0;
    const ExerciseTask& task = round_.Task();
    board_.lock(false);
    board_.setStart(StateOf(task.Start, task.Base));
    // The child watches; the abacus is the plan's until it ends.
    board_.lock(true);
    if (plan_.empty()) {
        PlayStep();
        return;
    }
    beat_.start();
}

void Exercises::PlayStep()
{
    // With three steps and no refusal, the beats at 500, 1000 and 1500 ms play one each, and the
    // third runs on into the ending below. A refused step leaves played_ unchanged, so the same
    // step comes up at the next beat.
    if (played_ < plan_.size()) {
        const ExerciseStep& step = plan_[played_];
        if (step.What == ExerciseStep::Action::Digit) {
            strip_->TypeDigit(QLatin1Char(step.Digit));
            ++played_;
        } else {
            board_.lock(false);
            const bool done = board_.play(step);
            board_.lock(true);
            played_ += done ? 1 : 0;
        }
        if (played_ < plan_.size()) {
            return;
        }
    }
    beat_.stop();
    // Must precede UpdateButtons, which would otherwise still see Playing() and keep "Avanti"
    // disabled.
    plan_.clear();
    // Done, as after a right check: nothing more to do on the abacus
    // until "Avanti", and it is the child's again.
    const ExerciseTask& task = round_.Task();
    board_.lock(false);
    const QString text = QStringLiteral("Ecco: ") + Q(TargetPhrase(task)) + QStringLiteral(".");
    strip_->ShowFeedback(true, text);
    UpdateButtons();
    Say(strip_->FeedbackLabel(), text);
    strip_->NextButton()->setFocus(Qt::OtherFocusReason);
}

void Exercises::Next()
{
    if (Playing()) {
        return;
    }
    round_.Next();
    if (round_.Over()) {
        ShowEnd();
    } else if (!round_.Done()) {
        BeginTask();
    }
}

void Exercises::ShowEnd()
{
    board_.lock(false);
    board_.hideNumbers(false);
    strip_->ShowEnd(Q(round_.EndText()), Stars());
    UpdateButtons();
    Say(strip_->TaskLabel(), Q(round_.EndText()));
    strip_->NextButton()->setFocus(Qt::OtherFocusReason);
}

void Exercises::NewBase(std::int32_t base)
{
    if (!strip_->isVisible() || Playing()) {
        return;
    }
    // After the round's end the next round starts in this base at "Avanti".
    const bool over = round_.Over();
    round_.NewBase(base);
    if (over) {
        return;
    }
    if (round_.Over()) {
        ShowEnd();
    } else {
        BeginTask();
    }
}

void Exercises::SetSettings(const ExerciseSettings& settings, std::uint32_t seed)
{
    // The pending steps belong to the round about to be replaced, so none may fire after it.
    beat_.stop();
    plan_.clear();
    settings_ = settings;
    round_ = ExerciseRound(settings, board_.state().Base, seed);
    if (strip_->isVisible()) {
        BeginTask();
    }
}

void Exercises::UpdateButtons()
{
    // "Controlla" needs an open task and "Avanti" a finished one or an ended round, so the two are
    // never enabled together; during playback both are off.
    const bool over = round_.Over();
    strip_->SetButtons(!over && !round_.Done() && !Playing(), round_.ShowMeOffered(),
                       !Playing() && (over || round_.Done()));
}

QString Exercises::Stars() const
{
    // One star per outcome, in order: first check, another outcome, first check gives ★☆★.
    QString stars;
    for (const ExerciseRound::Outcome outcome : round_.Outcomes()) {
        stars += outcome == ExerciseRound::Outcome::FirstCheck ? QStringLiteral("★")
                                                               : QStringLiteral("☆");
    }
    return stars;
}

void Exercises::Say(QWidget* source, const QString& words)
{
    Announcer::Announce(source, words);
}
