#pragma once
// The square tile of an attachment in the accounting screens: the picture filling
// it, or a red PDF / blue file icon above the name (bold, two lines at most); an
// optional small red round button at its top-right corner.
//
//     auto *t = tesseraFile(nome, b64, 120, "cancel", [this, i] { rimuovi(i); });
#include <QString>
#include <functional>

class QWidget;

QWidget *tesseraFile(const QString &nome, const QString &b64, int lato, const QString &iconaAngolo = {},
                     std::function<void()> suAngolo = {});
