#pragma once
// The root component: follows the theme mode, holds the window's navigator and
// starts it with LoginPage (not from a logout). Title "Saettix", Italian only.
#include "toolkit/animazione.h"

#include <QWidget>

namespace tk {
class Navigatore;
}

class Saettix : public QWidget
{
    Q_OBJECT
public:
    explicit Saettix(QWidget *genitore = nullptr);

    tk::Navigatore *navigatore() const { return m_navigatore; }

private:
    void applicaTema(tk::Animato animato);
    tk::Navigatore *m_navigatore;
};
