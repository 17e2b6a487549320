/*
 * Fills the wrapper with the child through a margin-less layout, then registers the wrapper with
 * tk::mantieniStato.
 */
#include "mantieni_stato.h"

#include "toolkit/vista_pagine.h"

#include <QVBoxLayout>

MantieniStato::MantieniStato(QWidget *figlio, QWidget *genitore)
    : QWidget(genitore)
    , m_figlio(figlio)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(figlio);
    tk::mantieniStato(this);
}
