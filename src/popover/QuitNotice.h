#pragma once

#include <QStringList>
#include <QWidget>

class QVBoxLayout;

namespace vondrel {

class TextLabel;

// Shown while the app quits and waits for work that must not be cut short: that it is
// quitting, and what it waits for.
class QuitNotice : public QWidget {
    Q_OBJECT
public:
    explicit QuitNotice(QWidget* parent = nullptr);

    // `waitsFor`: in the chosen language; empty once nothing holds the quit.
    void setWaitsFor(const QStringList& waitsFor);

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
