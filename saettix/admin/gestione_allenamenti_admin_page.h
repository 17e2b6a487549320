#pragma once
// The instructor's athlete picker: the archers of "get_tessere" (no "base" row) with
// a search on card, name part 1 and name part 2 one by one; a tap opens the
// athlete's training hub. Loads once; the reply is read and its rows made on a
// worker (one tk::ElencoSchede, no widget per archer).
#include "admin/pagina_arcieri.h"

class GestioneAllenamentiAdminPage : public PaginaArcieri
{
    Q_OBJECT
public:
    explicit GestioneAllenamentiAdminPage(QWidget *genitore = nullptr);

    QCoro::Task<> caricaArcieri();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void rigaPremuta(const Json &riga, const QString &pulsante) override;
};
