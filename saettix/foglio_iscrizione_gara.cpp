/*
 * Builds the registration sheet for one turn of a competition and hands the user's choices back
 * through a coroutine. `chiedi` creates a shared Iscrizione, places a new FoglioIscrizioneGara in
 * a bottom sheet and awaits the sheet's result. The widget's lambdas write into that same
 * Iscrizione as the combo boxes change, so `chiedi` reads the choices once the sheet closes. Faces
 * depend on bow and division, so a change to either reruns aggiornaVisuali, which refills the face
 * box under a signal blocker.
 */
#include "foglio_iscrizione_gara.h"

#include "comando.h"
#include "competizioni.h"

#include "toolkit/campo_testo.h"
#include "toolkit/foglio_inferiore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Competizioni;

QCoro::Task<std::optional<FoglioIscrizioneGara::Iscrizione>>
FoglioIscrizioneGara::chiedi(QWidget *da, Json gara, int turno, bool conNota, Preferite preferite)
{
    // Owned jointly by this coroutine and the widget, so the choices can still be read after the
    // await whatever becomes of the widget.
    auto scelta = std::make_shared<Iscrizione>();
    auto *foglio = new tk::FoglioInferiore({.altezzaMassima = 1.0});
    foglio->setObjectName(QStringLiteral("foglioIscrizione"));
    foglio->contenuto()->addWidget(new FoglioIscrizioneGara(foglio, gara, turno, conNota, preferite, scelta));
    // Anything but true gives nullopt; in this code only the confirm button closes the sheet with
    // true.
    const QVariant esito = co_await foglio->mostra(da);
    if (!esito.toBool())
        co_return std::nullopt;
    co_return *scelta;
}

FoglioIscrizioneGara::FoglioIscrizioneGara(tk::FoglioInferiore *foglio, const Json &gara, int turno, bool conNota,
                                           const Preferite &preferite, std::shared_ptr<Iscrizione> scelta)
    : m_tipo(json::testo(gara, "tipo"))
    , m_scelta(std::move(scelta))
{
    const bool giovanile = garaGiovanile(json::testo(gara, "codice"));
    const QStringList archi = archiPer(m_tipo);
    const QStringList divisioni = divisioniPer(m_tipo, giovanile);
    Iscrizione &s = *m_scelta;
    // A remembered bow counts only when the competition's list holds it, else the first bow;
    // archiPer must therefore return a non-empty list.
    s.arco = preferite.arcoPreferito && archi.contains(*preferite.arcoPreferito) ? *preferite.arcoPreferito : archi.first();
    // Division fallback order: the remembered one if listed, then "Allievo" for a youth
    // competition, then "Seniores", then the list's first. E.g. youth competition, no preference,
    // list [Seniores, Allievo] gives Allievo.
    if (preferite.divisionePreferita && divisioni.contains(*preferite.divisionePreferita))
        s.divisione = *preferite.divisionePreferita;
    else if (giovanile && divisioni.contains(QStringLiteral("Allievo")))
        s.divisione = QStringLiteral("Allievo");
    else if (divisioni.contains(QStringLiteral("Seniores")))
        s.divisione = QStringLiteral("Seniores");
    else
        s.divisione = divisioni.first();
    // Faces are computed only after bow and division are settled, since they depend on both.
    const QStringList visuali = calcolaVisualeDinamica(m_tipo, s.divisione, s.arco);
    s.visuale = preferite.visualePreferita && visuali.contains(*preferite.visualePreferita) ? *preferite.visualePreferita : visuali.first();

    auto *c = new QVBoxLayout(this);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    c->addWidget(tk::etichetta(QStringLiteral("Iscrizione Turno ") + QString::number(turno + 1), tk::StileTesto::Titolo));
    // Each tendina appends its label and box to the layout just made, so the order of these calls
    // is the order on screen.
    QComboBox *arco = costruisciTendina(QStringLiteral("arco"), QStringLiteral("Arco"), archi, s.arco);
    QComboBox *divisione = costruisciTendina(QStringLiteral("divisione"), QStringLiteral("Divisione"), divisioni, s.divisione);
    m_visuale = costruisciTendina(QStringLiteral("visuale"), QStringLiteral("Visuale"), visuali, s.visuale,
                                  &m_etichettaVisuale);
    // A single face leaves nothing to choose, so the label and box are hidden, though s.visuale
    // still holds that face.
    m_etichettaVisuale->setVisible(visuali.size() > 1);
    m_visuale->setVisible(visuali.size() > 1);
    // The shared choices are written as the user changes them, so confirming needs no read of the
    // boxes.
    connect(arco, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        m_scelta->arco = t;
        aggiornaVisuali();
    });
    connect(divisione, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        m_scelta->divisione = t;
        aggiornaVisuali();
    });
    connect(m_visuale, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        // An empty text, as from a box with no items, never overwrites the chosen face.
        if (!t.isEmpty())
            m_scelta->visuale = t;
    });
    tk::CampoTesto *nota = nullptr;
    if (conNota) {
        nota = new tk::CampoTesto(QStringLiteral("Inserisci il turno o note se necessario:"));
        nota->setObjectName(QStringLiteral("nota"));
        c->addWidget(nota);
    }
    auto *conferma = tk::pulsante(QStringLiteral("Conferma Iscrizione"), tk::TipoPulsante::Pieno);
    conferma->setObjectName(QStringLiteral("confermaIscrizione"));
    conferma->setMinimumHeight(tk::tema().altezzaPulsante);
    // The connection's context is foglio, so it ends with the sheet; nota is null when conNota was
    // false, and then Iscrizione::nota stays nullopt.
    connect(conferma, &QPushButton::clicked, foglio, [this, foglio, nota] {
        if (nota)
            m_scelta->nota = nota->testo();
        // Closing with true is the only path by which chiedi returns the choices.
        foglio->chiudi(true);
    });
    c->addSpacing(8);
    c->addWidget(conferma);
}

QComboBox *FoglioIscrizioneGara::costruisciTendina(const QString &nome, const QString &etichetta,
                                                   const QStringList &voci, const QString &scelta, QLabel **testo)
{
    auto *l = tk::etichetta(etichetta, tk::StileTesto::Piccolo);
    auto *cb = new QComboBox;
    cb->setObjectName(nome);
    cb->addItems(voci);
    // A non-editable box selects only a text already among its items; scelta was picked from voci
    // above, so it matches.
    cb->setCurrentText(scelta);
    layout()->addWidget(l);
    layout()->addWidget(cb);
    // Optional out-parameter, used for the face, whose label must be hidden later along with its
    // box.
    if (testo)
        *testo = l;
    return cb;
}

void FoglioIscrizioneGara::aggiornaVisuali()
{
    Iscrizione &s = *m_scelta;
    const QStringList v = calcolaVisualeDinamica(m_tipo, s.divisione, s.arco);
    // Keeps the face when the new list holds it, else the first. E.g. faces [A, B] with B chosen,
    // then a bow change gives [A], so the face becomes A.
    if (!v.contains(s.visuale))
        s.visuale = v.first();
    // Blocked so that clearing and refilling the box does not emit currentTextChanged with passing
    // texts; s.visuale is already final above.
    const QSignalBlocker blocco(m_visuale);
    m_visuale->clear();
    m_visuale->addItems(v);
    m_visuale->setCurrentText(s.visuale);
    m_etichettaVisuale->setVisible(v.size() > 1);
    m_visuale->setVisible(v.size() > 1);
}
