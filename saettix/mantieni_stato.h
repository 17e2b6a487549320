#pragma once
// Keeps a page of a page view alive while it is scrolled out of sight, so it
// keeps its scroll position and loaded data. Wraps `figlio` unchanged.
#include <QWidget>

class MantieniStato : public QWidget
{
    Q_OBJECT
public:
    explicit MantieniStato(QWidget *figlio, QWidget *genitore = nullptr);

    QWidget *figlio() const { return m_figlio; }

private:
    QWidget *m_figlio;
};
