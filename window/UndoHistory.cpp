#include "UndoHistory.h"

#include <QAction>
#include <QUndoCommand>

// One change: the look on the other side of it. Pushed once the change is
// made, so the first redo, which the stack runs at the push, has nothing to
// do.
class UndoHistory::Step : public QUndoCommand
{
public:
    Step(Look kept, const ShowInstead& show) : kept_(std::move(kept)), show_(show) {}

    void undo() override { kept_ = show_(kept_); }
    void redo() override
    {
        if (std::exchange(made_, false)) {
            return;
        }
        kept_ = show_(kept_);
    }

private:
    Look kept_;
    const ShowInstead& show_;
    bool made_ = true;
};

UndoHistory::UndoHistory(std::size_t limit, const AbacusState& abacus, std::function<Look()> looks,
                         ShowInstead show)
    : abacus_(abacus), looks_(std::move(looks)), show_(std::move(show))
{
    stack_.setUndoLimit(int(limit));
}

void UndoHistory::Hold(bool held)
{
    held_ = held;
    UpdateActions();
}

QAction* UndoHistory::CreateUndoAction(QObject* parent, const QString& text)
{
    QAction* action = stack_.createUndoAction(parent, text);
    undoActions_ << action;
    GreyWhileHeld(action, &QUndoStack::canUndoChanged);
    return action;
}

QAction* UndoHistory::CreateRedoAction(QObject* parent, const QString& text)
{
    QAction* action = stack_.createRedoAction(parent, text);
    redoActions_ << action;
    GreyWhileHeld(action, &QUndoStack::canRedoChanged);
    return action;
}

// The stack enables its actions again at every step it records, held or
// not. Connected after the stack's own connection, this runs after it and
// greys the action again; a greyed action ignores its keys, its menu entry
// and trigger() alike.
void UndoHistory::GreyWhileHeld(QAction* action, void (QUndoStack::*changed)(bool))
{
    QObject::connect(&stack_, changed, action, [this, action] {
        if (held_) {
            action->setEnabled(false);
        }
    });
    UpdateActions();
}

void UndoHistory::UpdateActions()
{
    for (QAction* action : std::as_const(undoActions_)) {
        if (action != nullptr) {
            action->setEnabled(!held_ && stack_.canUndo());
        }
    }
    for (QAction* action : std::as_const(redoActions_)) {
        if (action != nullptr) {
            action->setEnabled(!held_ && stack_.canRedo());
        }
    }
}

void UndoHistory::Record(Look before)
{
    if (before.abacus == abacus_) {
        return;
    }
    stack_.push(new Step(std::move(before), show_));
}
