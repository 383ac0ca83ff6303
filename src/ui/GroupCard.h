#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace vondrel {

class SymbolView;
class TextLabel;

// The panel that frames a group of the popover: an upper-case header with a symbol and an
// optional accessory at its trailing end, the content below, on a filled rounded panel.
class GroupCard : public QWidget {
    Q_OBJECT
public:
    // `titleKey` is the English text, looked up in the interface language.
    GroupCard(const QString& titleKey, const QString& systemImage, QWidget* parent = nullptr);

    // The header as drawn (always upper case) and the widgets that make it.
    QString headerText() const;
    QWidget* header() const { return m_header; }
    TextLabel* titleLabel() const { return m_title; }

    // Replaces the accessory (nullptr: none); the card takes ownership.
    void setAccessory(QWidget* accessory);
    QWidget* accessory() const { return m_accessory; }

    // The body; add the card's rows here.
    QVBoxLayout* contentLayout() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_header;
    QHBoxLayout* m_headerLayout;
    SymbolView* m_symbol;
    TextLabel* m_title;
    QWidget* m_accessory = nullptr;
    QVBoxLayout* m_content;
};

} // namespace vondrel
