// "Impostazioni degli esercizi": the teacher's settings (ExerciseSettings)
// in a dialog of the window's own: which kinds of task, how many tasks a
// round has, the level (automatic or fixed), whether the number labels hide
// during every task, and the sounds. OK is greyed while no kind is chosen.
#pragma once

#include "ExerciseSettings.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QSpinBox;

class ExerciseSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    ExerciseSettingsDialog(QWidget* parent, const ExerciseSettings& settings);

    ExerciseSettings Settings() const;

private:
    void EnableOk();

    std::array<QCheckBox*, ExerciseKindCount> kinds_{};
    QSpinBox* tasks_;
    QComboBox* level_;
    QCheckBox* hideNumbers_;
    QCheckBox* sounds_;
    QDialogButtonBox* buttons_;
};
