#pragma once

#include <QList>

class QWidget;

// Tells on `pagina` the ends of its sheet whose change did not stand (another device
// changed them first); nothing when there are none.
void avvisaContese(QWidget *pagina, const QList<int> &contese);
