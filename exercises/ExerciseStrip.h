// The exercise strip: the controls that show a round of exercises beside
// the abacus (the task, the answer with its digit pad, "Controlla",
// "Mostrami", "Avanti", the feedback and the progress). It shows what it
// is told and says what was pressed; Exercises (Exercises.h) holds the
// round and decides. Its face is the bead buttons' (32 pixels at 100%),
// large enough to read from the back of a classroom; the zoom scales it
// with the layout through that one face, which every control inherits.
#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRegularExpressionValidator;

class ExerciseStrip : public QWidget
{
    Q_OBJECT

public:
    // Its place and size in the layout at 100%: on the abacus's right.
    static constexpr int Left = 769;
    static constexpr int Width = 420;
    static constexpr int Height = 561;

    explicit ExerciseStrip(QWidget* parent);

    // A new task: its words, the progress, and for "Che numero è?" an empty
    // answer field that takes only base's digits, with their pad.
    void ShowTask(const QString& words, const QString& progress, const QString& stars,
                  bool answered, std::int32_t base);
    // The round's end: its words in the task's place.
    void ShowEnd(const QString& words, const QString& stars);
    // The feedback line: the words after ✓ or ✗, never colour alone.
    void ShowFeedback(bool right, const QString& text);
    void SetStars(const QString& stars);
    // Which of the three buttons can be pressed now.
    void SetButtons(bool check, bool showMe, bool next);

    QString Answer() const;
    // One digit typed into the answer, as from the pad.
    void TypeDigit(QChar digit);
    void FocusAnswer();

    QLabel* TaskLabel() const { return task_; }
    QLabel* FeedbackLabel() const { return feedback_; }
    QLineEdit* AnswerField() const { return answer_; }
    QPushButton* CheckButton() const { return check_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* ShowMeButton() const { return showMe_; }
    QPushButton* DigitButton(int value) const { return pad_[std::size_t(value)]; }

Q_SIGNALS:
    void checkPressed();
    void showMePressed();
    void nextPressed();

private:
    QLabel* progress_;
    QLabel* stars_;
    QLabel* task_;
    QLabel* answerLabel_;
    QLineEdit* answer_;
    QRegularExpressionValidator* digits_;
    QWidget* padBox_;
    std::array<QPushButton*, 16> pad_{};
    QPushButton* check_;
    QPushButton* showMe_;
    QPushButton* next_;
    QLabel* feedback_;
};
