#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPlainTextEdit;

namespace vondrel {

class PopoverButton;
class TextLabel;

// A dismissable warning strip showing one message, cut to two lines (two for each part of a
// message of a few, one per line); "Details…" opens the
// whole text, selectable, in a small popup. The banner does not hide itself: its owner
// removes it when the message goes away.
class PopoverErrorBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDetailsWidth = 360;
    static constexpr int kDetailsMaxHeight = 240;

    explicit PopoverErrorBanner(const QString& message, QWidget* parent = nullptr);

    QString message() const { return m_message; }
    void setMessage(const QString& message);

    TextLabel* messageLabel() const { return m_label; }
    PopoverButton* detailsButton() const { return m_details; }
    PopoverButton* dismissButton() const { return m_dismiss; }

    void showDetails();
    bool isShowingDetails() const;
    // The details popup and its text while it exists.
    QWidget* detailsPopup() const { return m_popup; }
    QPlainTextEdit* detailsText() const { return m_text; }

Q_SIGNALS:
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
    TextLabel* m_label;
    PopoverButton* m_details;
    PopoverButton* m_dismiss;
    QPointer<QWidget> m_popup;
    QPointer<QPlainTextEdit> m_text; // cleared when its popup closes
};

} // namespace vondrel
