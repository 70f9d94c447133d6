// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;
class QQuickWindow;

// The keys of a list whose rows are built as it scrolls, taken from the window before the item
// that has the keyboard sees them.
//
// HACK (Qt 6.4): Qt Quick's Tab chain follows the order of the item tree, and a ListView parents
// its delegates to its content item in the order it builds them: a history builds its rows newest
// first, a row built while scrolling goes last whatever its place, and a row that is not built is
// not in the chain at all. Tab then goes through the rows in the order they were built, and never
// reaches the rows beyond those built. This item takes Tab and Shift+Tab while the keyboard is in
// the list or about to enter it, and moves in the order that the rows are seen: through the
// controls of a row in tree order, then to the first (or last) control of the next row down (or
// up), building it when it is not built, and out of the list past its end. The keyboard enters
// the list at the first row it shows from the top (or bottom), and a control it moves to that is
// out of view is scrolled into view.
//
// Ctrl+Home and Ctrl+End, which a row's text would take for its caret, are the list's while the
// keyboard is in it.
class ListKeyboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A ListView.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)

public:
    using QObject::QObject;

    QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view);

signals:
    void viewChanged();
    // The view was scrolled to show where the keyboard went.
    void scrolled();
    // Ctrl+Home (`home`) or Ctrl+End, with the keyboard in the list.
    void endKeyPressed(bool home);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow(QQuickWindow* window);
    bool moveTab(const QKeyEvent& key);
    bool contains(const QQuickItem* item) const;
    QQuickItem* contentItem() const;
    // The row that holds `item`, and the row's index; -1 for a row that the view does not count
    // as shown or built.
    QQuickItem* rowOf(QQuickItem* item) const;
    int indexOf(QQuickItem* row) const;
    // The index of the row one step down the screen (`down`) or up from `index`.
    int step(int index, bool down) const;
    bool isShown(const QQuickItem* item) const;
    // Where Tab (`down`) or Shift+Tab goes from `current`; null where the list has no say.
    QQuickItem* target(QQuickItem* current, bool down);
    // The first control, going down or up, of the row `index` or of the rows after it, building
    // them as needed; null past the list's end.
    QQuickItem* controlFrom(int index, bool down);
    QQuickItem* entryControl(bool down);
    // The first control in the chain after `from` that lies outside the list.
    QQuickItem* pastList(QQuickItem* from, bool down) const;
    void reveal(QQuickItem* item);

    QPointer<QQuickItem> view_;
    QPointer<QQuickWindow> window_;
};
