/*
 * Turns an ExerciseSettings into controls and back again. The constructor copies the given
 * settings into the widgets, which hold the state from then on; Settings() builds a new object
 * from them, so the caller's own is never changed. The kind boxes sit in kinds_ by ExerciseKind
 * number, which is how both loops agree on which box means which kind.
 */
#include "ExerciseSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

ExerciseSettingsDialog::ExerciseSettingsDialog(QWidget* parent, const ExerciseSettings& settings)
    : QDialog(parent), tasks_(new QSpinBox(this)), level_(new QComboBox(this)),
      hideNumbers_(new QCheckBox(QStringLiteral("Nascondi i numeri durante ogni esercizio"), this)),
      sounds_(new QCheckBox(QStringLiteral("Suoni"), this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(QStringLiteral("ExerciseSettingsDialog"));
    setWindowTitle(QStringLiteral("Impostazioni degli esercizi"));

    auto* which = new QGroupBox(QStringLiteral("Esercizi"), this);
    auto* whichColumn = new QVBoxLayout(which);
    // Matched to the kinds by position alone, so the order must be that of ExerciseKind's values.
    const QString names[ExerciseKindCount] = {
        QStringLiteral("Mostra il numero"), QStringLiteral("Mostra il valore"),
        QString::fromUtf8("Che numero è?"), QStringLiteral("Aggiungi"), QStringLiteral("Togli")};
    for (int k = 0; k < ExerciseKindCount; ++k) {
        auto* box = new QCheckBox(names[k], which);
        box->setObjectName(QString::fromStdString(ExerciseKindName(ExerciseKind(k))));
        box->setChecked(std::find(settings.Kinds.begin(), settings.Kinds.end(), ExerciseKind(k)) !=
                        settings.Kinds.end());
        // Connected only after setChecked: a toggle during this loop would run EnableOk while
        // later entries of kinds_ are still null.
        connect(box, &QCheckBox::toggled, this, &ExerciseSettingsDialog::EnableOk);
        whichColumn->addWidget(box);
        kinds_[std::size_t(k)] = box;
    }

    tasks_->setObjectName(QStringLiteral("Tasks"));
    // The range goes first, since setValue clamps to the range in force.
    tasks_->setRange(MinExerciseTasks, MaxExerciseTasks);
    tasks_->setValue(settings.Tasks);
    tasks_->setAccessibleName(QStringLiteral("Esercizi per giro"));
    level_->setObjectName(QStringLiteral("Level"));
    level_->addItem(QStringLiteral("Automatico"));
    for (int level = MinExerciseLevel; level <= MaxExerciseLevel; ++level) {
        level_->addItem(QString::number(level));
    }
    // Entry 0 is automatic and the index itself serves as Level, here and in Settings(). That
    // needs the fixed levels to run from 1 without gaps: level 3 is then entry 3.
    level_->setCurrentIndex(settings.Level);
    level_->setAccessibleName(QStringLiteral("Livello"));
    hideNumbers_->setObjectName(QStringLiteral("HideNumbers"));
    hideNumbers_->setChecked(settings.HideNumbers);
    sounds_->setObjectName(QStringLiteral("Sounds"));
    sounds_->setChecked(settings.Sounds);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Esercizi per giro"), tasks_);
    form->addRow(QStringLiteral("Livello"), level_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addWidget(which);
    column->addLayout(form);
    column->addWidget(hideNumbers_);
    column->addWidget(sounds_);
    column->addWidget(buttons_);
    // The boxes were ticked before their signal was connected, so OK gets its first state here.
    EnableOk();
}

ExerciseSettings ExerciseSettingsDialog::Settings() const
{
    ExerciseSettings settings;
    // Emptied so that only ticked boxes count, whatever a default object starts with.
    settings.Kinds.clear();
    for (int k = 0; k < ExerciseKindCount; ++k) {
        if (kinds_[std::size_t(k)]->isChecked()) {
            settings.Kinds.push_back(ExerciseKind(k));
        }
    }
    settings.Tasks = tasks_->value();
    settings.Level = level_->currentIndex();
    settings.HideNumbers = hideNumbers_->isChecked();
    settings.Sounds = sounds_->isChecked();
    return settings;
}

void ExerciseSettingsDialog::EnableOk()
{
    const bool any = std::any_of(kinds_.begin(), kinds_.end(),
                                 [](const QCheckBox* box) { return box->isChecked(); });
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(any);
}
