#pragma once

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace vondrel {

class TextLabel;

// Shown while the app quits, or a session's save waits before it answers, for work that must
// not be cut short: which of the two, and what it waits for.
class QuitNotice : public QWidget {
    Q_OBJECT
public:
    explicit QuitNotice(QWidget* parent = nullptr);

    // `waitsFor`: in the chosen language; empty once nothing holds the quit.
    void setWaitsFor(const QStringList& waitsFor);
    // A session's save waits, not a quit: the title says so.
    void setSaving(bool saving);

    TextLabel* titleLabel() const { return m_title; }
    // "Waiting for:", then one line per piece of work.
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextLabel* m_title;
    QVBoxLayout* m_lines;
    QList<TextLabel*> m_lineLabels;
};

} // namespace vondrel
