// The undo history: the changes of the abacus that Ctrl+Z goes back through
// and Ctrl+Shift+Z forward again, on Qt's QUndoStack. A step keeps the
// abacus and only what cannot be worked out from it again: each rod's
// surface, drawn or blank, with the fill and outline it paints with, and
// which bead buttons are enabled (the guards are judged only in the
// handlers that ask them, so the state does not tell). What else a change
// leaves on screen follows from the base, and the window sets it again from
// there.
//
// The window owns the history and tells it two things: what it shows now
// (a Look), and how to put a kept look back in place of what it shows.
// Undoing a step shows its look and keeps the one it replaced, for the
// redo, which does the same the other way.
#pragma once

#include "AbacusState.h"

#include <QAction>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QUndoStack>

#include <array>
#include <cstddef>
#include <functional>
#include <utility>

class QObject;
class QString;

class UndoHistory
{
public:
    struct RodSurface
    {
        bool drawn = false;
        QColor fill;
        QColor outline;
    };
    // Indexed by Rod.
    struct Look
    {
        AbacusState abacus;
        std::array<RodSurface, 3> rods;
        std::array<bool, 3> enabled{};
    };
    // Puts `look` on screen and returns what it replaced.
    using ShowInstead = std::function<Look(const Look& look)>;

    UndoHistory(std::size_t limit, const AbacusState& abacus, std::function<Look()> looks,
                ShowInstead show);

    // Runs a handler that may change the abacus: when it leaves the counts
    // or the base otherwise than it found them, also by failing halfway,
    // what the window showed before becomes the step an undo goes back to.
    template <typename Handler> void Change(Handler&& handler)
    {
        Look before = looks_();
        try {
            std::forward<Handler>(handler)();
        } catch (...) {
            Record(std::move(before));
            throw;
        }
        Record(std::move(before));
    }

    // Forgets every step: nothing is left to undo or redo.
    void Clear() { stack_.clear(); }

    // While held, no undo or redo runs and their actions are greyed; the
    // steps are still recorded.
    void Hold(bool held);
    bool Held() const { return held_; }

    // The menu entries and keys' actions, Qt's own, greyed while there is no
    // step to go back or forth to, or while the history is held; their text
    // is `text` alone, the steps having none of their own.
    QAction* CreateUndoAction(QObject* parent, const QString& text);
    QAction* CreateRedoAction(QObject* parent, const QString& text);

private:
    class Step;

    void Record(Look before);
    void GreyWhileHeld(QAction* action, void (QUndoStack::*changed)(bool));
    void UpdateActions();

    const AbacusState& abacus_;
    std::function<Look()> looks_;
    ShowInstead show_;
    bool held_ = false;
    QList<QPointer<QAction>> undoActions_;
    QList<QPointer<QAction>> redoActions_;
    // Last, so that its steps go before what they call.
    QUndoStack stack_;
};
