#pragma once

#include "models/enums.h"

#include <QWidget>

class QLabel;

namespace Velmora {

/// A page's title in a small pill with a mark for its status: grey dots while it waits its
/// turn, a spinner while it is written (the chip is highlighted then), a green check once it
/// is written, a red cross when writing failed. The tooltip says the same in words.
class PageChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 26;

    PageChip(const QString& title, PageStatus status, QWidget* parent = nullptr);

    QString title() const;
    PageStatus status() const { return m_status; }
    void setStatus(PageStatus status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showStatus();

    QWidget* m_mark;
    QLabel* m_title;
    PageStatus m_status;
};

} // namespace Velmora
