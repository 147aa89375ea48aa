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
    return CreateAction(parent, text, true);
}

QAction* UndoHistory::CreateRedoAction(QObject* parent, const QString& text)
{
    return CreateAction(parent, text, false);
}

QAction* UndoHistory::CreateAction(QObject* parent, const QString& text, bool undo)
{
    auto* action = new QAction(text, parent);
    QObject::connect(action, &QAction::triggered, &stack_, [this, undo] {
        if (held_) {
            return;
        }
        if (undo) {
            stack_.undo();
        } else {
            stack_.redo();
        }
    });
    (undo ? undoActions_ : redoActions_) << action;
    QObject::connect(&stack_, undo ? &QUndoStack::canUndoChanged : &QUndoStack::canRedoChanged,
                     action, [this] { UpdateActions(); });
    UpdateActions();
    return action;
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
