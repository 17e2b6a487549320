#include "dashboard_page.h"

#include "bacheca_utente_page.h"
#include "dati_globali.h"
#include "elenco_messaggi_bacheca.h"

#include "toolkit/card.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString testoOppure(const Json &oggetto, const char *chiave, const QString &predefinito)
{
    const QString t = json::testo(oggetto, chiave);
    return t.isEmpty() ? predefinito : t;
}

} // namespace

DashboardPage::DashboardPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("DashboardPage"));
}

void DashboardPage::impostaMessaggi(Json messaggi)
{
    m_messaggi = std::move(messaggi);
}

void DashboardPage::costruisci(QWidget *area)
{
    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("dashboard"));
    col->setSpacing(tk::tema().spaziatura);

    auto *profilo = new tk::Card;
    profilo->setObjectName(QStringLiteral("cardProfilo"));
    auto *nome = tk::etichetta(testoOppure(DatiGlobali::arciere, "nome", QStringLiteral("Nome")),
                               tk::StileTesto::Grande);
    nome->setObjectName(QStringLiteral("nome"));
    auto *cognome = tk::etichetta(testoOppure(DatiGlobali::arciere, "cognome", QStringLiteral("Cognome")));
    cognome->setObjectName(QStringLiteral("cognome"));
    profilo->colonna()->addWidget(nome);
    profilo->colonna()->addWidget(cognome);
    col->addWidget(profilo);

    const Json &messaggi = m_messaggi;
    if (messaggi.is_array() && !messaggi.empty()) {
        auto *bacheca = new tk::Card;
        bacheca->setObjectName(QStringLiteral("cardBacheca"));
        bacheca->colonna()->addWidget(tk::etichetta(QStringLiteral("Bacheca Società"), tk::StileTesto::Titolo));
        for (const Json &m : messaggi) {
            auto *titolo = tk::etichetta(testoOppure(m, "titolo", QStringLiteral("Senza Titolo")),
                                         tk::StileTesto::Grassetto);
            titolo->setObjectName(QStringLiteral("titoloMessaggio"));
            auto *riga = new QHBoxLayout;
            riga->addWidget(titolo, 1);
            if (const int n = numeroAllegati(m); n > 0) {
                riga->addWidget(tk::etichettaIcona(QStringLiteral("attach_file"), 18, tk::tema().testoSecondario));
                riga->addWidget(tk::etichetta(QString::number(n), tk::StileTesto::Piccolo));
            }
            bacheca->colonna()->addLayout(riga);
            bacheca->colonna()->addWidget(tk::etichetta(json::testo(m, "testo"), tk::StileTesto::Piccolo));
        }
        auto *apri = tk::pulsante(QStringLiteral("Apri bacheca"), tk::TipoPulsante::Testo);
        apri->setObjectName(QStringLiteral("apriBacheca"));
        connect(apri, &QPushButton::clicked, this, [this] { apriBacheca(); });
        bacheca->colonna()->addWidget(apri, 0, Qt::AlignRight);
        col->addWidget(bacheca);
    }
    col->addStretch();
}

QCoro::Task<> DashboardPage::apriBacheca()
{
    tk::Guardia g(this);
    tk::Navigatore *nav = navigatore();
    if (!nav)
        co_return;
    co_await nav->push(new BachecaUtentePage);
    TK_ESCI_SE_CHIUSA(g);
    emit bachecaChiusa();
}
