/*
 * Runs the camera picker. `scegli` creates the dialog, shows it and opens the first camera, then
 * waits for it to close and returns the shared result. `apri` replaces the open source and wires
 * up its frames, readiness, errors and still. "Scatta" starts a capture, the still is encoded to
 * JPEG in the background, and `termina` stores the result and closes. `rilascia` runs on every
 * switch, close and destruction, so only one source is alive at a time.
 */
#include "selettore_fotocamera.h"

#include "toolkit/guardia.h"
#include "toolkit/lavori.h"
#include "toolkit/pulsanti.h"
#include "toolkit/segmenti.h"
#include "vista_fotocamera.h"

#include <QBuffer>
#include <QComboBox>
#include <QImageWriter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace fotocamera {

namespace {

constexpr int qualitaJpeg = 90;
// More cameras than this are chosen from a drop-down list.
constexpr int massimoSegmenti = 3;

// Encodes in memory at quality 90. An empty array means the write failed, which `codifica` reports
// as an error.
QByteArray jpeg(const QImage &immagine)
{
    QByteArray dati;
    QBuffer buffer(&dati);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter scrittore(&buffer, "jpeg");
    scrittore.setQuality(qualitaJpeg);
    if (!scrittore.write(immagine))
        return {};
    return dati;
}

} // namespace

QCoro::Task<SelettoreFotocamera::Esito> SelettoreFotocamera::scegli(QWidget *da, Camere camere,
                                                                   QList<Dispositivo> elenco)
{
    auto *d = new SelettoreFotocamera(std::move(camere), std::move(elenco));
    // The result lives behind a shared pointer so it outlives the dialog's deletion. It starts as
    // nullopt, which is what any close without `termina` returns.
    std::shared_ptr<Esito> esito = d->m_esito;
    QPointer<SelettoreFotocamera> selettore(d);
    // Deleting the caller closes the picker, which ends the wait with the result still nullopt.
    if (da)
        connect(da, &QObject::destroyed, d, [d] { d->chiudi(); });
    tk::Attesa<QVariant> attesa = d->mostra(da);
    // The first camera is opened only if the dialog still exists and is still open after `mostra`.
    if (selettore && d->aperta())
        d->apri(0);
    co_await attesa;
    co_return *esito;
}

SelettoreFotocamera::SelettoreFotocamera(Camere camere, QList<Dispositivo> elenco)
    : tk::Dialogo({.titolo = QStringLiteral("Scatta una foto"), .chiudibileFuori = false}),
      m_camere(std::move(camere)), m_elenco(std::move(elenco)),
      m_esito(std::make_shared<Esito>(std::optional<QByteArray>()))
{
    setObjectName(QStringLiteral("selettoreFotocamera"));
    // One camera shows no chooser, two or three get segments, and four or more get a drop-down
    // list.
    if (m_elenco.size() > 1 && m_elenco.size() <= massimoSegmenti) {
        std::vector<tk::Segmenti::Voce> voci;
        for (const Dispositivo &d : m_elenco)
            voci.push_back({d.nome, QStringLiteral("videocam")});
        m_segmenti = new tk::Segmenti(std::move(voci), pannello());
        m_segmenti->setObjectName(QStringLiteral("sceltaFotocamera"));
        connect(m_segmenti, &tk::Segmenti::scelto, this, [this](int i) {
            // Choosing the camera already open is ignored, and so is any choice made while a still
            // is being taken.
            if (i != m_aperta && !m_inScatto)
                apri(i);
        });
        contenuto()->addWidget(m_segmenti);
    } else if (m_elenco.size() > massimoSegmenti) {
        m_elencoCamere = new QComboBox(pannello());
        m_elencoCamere->setObjectName(QStringLiteral("sceltaFotocamera"));
        for (const Dispositivo &d : m_elenco)
            m_elencoCamere->addItem(d.nome);
        connect(m_elencoCamere, &QComboBox::activated, this, [this](int i) {
            if (i != m_aperta && !m_inScatto)
                apri(i);
        });
        contenuto()->addWidget(m_elencoCamere);
    }
    m_vista = new VistaFotocamera(pannello());
    contenuto()->addWidget(m_vista);

    aggiungiAzione(QStringLiteral("Annulla"))->setObjectName(QStringLiteral("annullaFoto"));
    m_scatta = aggiungiAzione(QStringLiteral("Scatta"), Ruolo::Primaria, [this] {
        // Needs an open, ready source and no capture already running. `m_inScatto` is never
        // cleared, so the choosers stay disabled until the dialog closes.
        if (!m_sorgente || m_inScatto || !m_sorgente->pronta())
            return;
        m_inScatto = true;
        tk::impostaOccupato(m_scatta, true);
        for (QWidget *w : {static_cast<QWidget *>(m_segmenti), static_cast<QWidget *>(m_elencoCamere)})
            if (w)
                w->setEnabled(false);
        m_sorgente->scatta();
    });
    m_scatta->setObjectName(QStringLiteral("scattaFoto"));
    m_scatta->setEnabled(false);

    // Closing frees the camera at once, before Qt deletes the dialog.
    connect(this, &tk::Modale::chiusura, this, [this] { rilascia(); });
}

SelettoreFotocamera::~SelettoreFotocamera()
{
    rilascia();
}

void SelettoreFotocamera::apri(int indice)
{
    // The old source is released first so two cameras are never open together. `m_aperta` stays at
    // -1 until the new one opens.
    rilascia();
    m_vista->svuota();
    m_scatta->setEnabled(false);
    if (m_segmenti)
        m_segmenti->impostaSelezionato(indice);
    if (m_elencoCamere)
        m_elencoCamere->setCurrentIndex(indice);
    // A missing opener or a null source ends the picker with an error.
    m_sorgente = m_camere.apri ? m_camere.apri(m_elenco.at(indice)) : nullptr;
    if (!m_sorgente) {
        termina(tk::Errore{QStringLiteral("fotocamera non disponibile")});
        return;
    }
    m_aperta = indice;
    SorgenteFotocamera *s = m_sorgente.get();
    connect(s, &SorgenteFotocamera::fotogramma, m_vista, &VistaFotocamera::mostra);
    connect(s, &SorgenteFotocamera::prontaCambiata, this, [this](bool si) {
        m_scatta->setEnabled(si && !m_inScatto);
    });
    connect(s, &SorgenteFotocamera::errore, this, [this](const QString &causa) {
        termina(tk::Errore{causa});
    });
    // A still that arrives with no capture requested is dropped. Otherwise the camera is freed,
    // the still stays on the view, and it is encoded.
    connect(s, &SorgenteFotocamera::scattata, this, [this](const QImage &immagine) {
        if (!m_inScatto)
            return;
        rilascia();
        m_vista->mostra(immagine);
        codifica(immagine);
    });
    s->avvia();
    // `avvia` may already have ended the picker through its error signal, releasing this source.
    // So the button is updated only while this source is still the current one.
    if (m_sorgente.get() == s)
        m_scatta->setEnabled(s->pronta() && !m_inScatto);
}

void SelettoreFotocamera::rilascia()
{
    if (!m_sorgente)
        return;
    // Disconnecting before the deferred delete keeps late frames or errors from reaching this
    // dialog or the view.
    m_sorgente->disconnect(this);
    m_sorgente->disconnect(m_vista);
    // The source may be releasing from inside one of its own signals.
    m_sorgente.release()->deleteLater();
    m_aperta = -1;
}

void SelettoreFotocamera::termina(Esito esito)
{
    // Only the first outcome counts: once the dialog is closed, later errors or stills do not
    // overwrite it.
    if (chiusa())
        return;
    *m_esito = std::move(esito);
    rilascia();
    chiudi();
}

QCoro::Task<> SelettoreFotocamera::codifica(QImage immagine)
{
    tk::Guardia g(this);
    auto lavoro = tk::inBackground([immagine] { return jpeg(immagine); });
    const QByteArray dati = co_await lavoro;
    // If the dialog closed during encoding, for example because its caller was deleted, nothing is
    // stored.
    TK_ESCI_SE_CHIUSA(g);
    if (dati.isEmpty())
        termina(tk::Errore{QStringLiteral("codifica JPEG non riuscita")});
    else
        termina(std::optional<QByteArray>(dati));
}

} // namespace fotocamera
