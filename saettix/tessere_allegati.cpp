/*
 * Keeps decoded previews in two hashes and builds the tile grid from them: files of a queue by
 * numeric key, and listed record files by path. Decoding runs on a worker through `anteprima`.
 * Each result is stored only if the page is still open and the caller's check still holds, and the
 * page is then rebuilt so the next `griglia` call uses the image. A tile whose preview has not
 * arrived gets a null image.
 */
#include "tessere_allegati.h"

#include "nomi_file.h"
#include "preparazione_immagini.h"
#include "tessera_allegato.h"
#include "toolkit/guardia.h"
#include "toolkit/lavori.h"
#include "toolkit/pagina.h"

#include <QtMath>

namespace {

constexpr int spazio = 8;

// A picture's preview covering a `lato` tile on a screen of `dpr`, decoded on a worker.
QCoro::Task<QImage> anteprima(QString b64, int lato, qreal dpr)
{
    // Rounded up to whole pixels. For example, a 120 tile at ratio 1.5 decodes to 180.
    const int pixel = qCeil(lato * dpr);
    auto lavoro = tk::inBackground([b64 = std::move(b64), pixel] {
        return immagini::decodificaCoprente(QByteArray::fromBase64(b64.toLatin1()), pixel);
    });
    QImage img = co_await std::move(lavoro);
    // With the ratio set, the tile's deviceIndependentSize returns tile units rather than device
    // pixels.
    img.setDevicePixelRatio(dpr);
    co_return img;
}

} // namespace

TessereAllegati::TessereAllegati(tk::Pagina *pagina, int lato) : m_pagina(pagina), m_lato(lato) {}

QCoro::Task<> TessereAllegati::decodificaFile(quint64 chiave, QString b64, std::function<bool()> ancora)
{
    tk::Guardia g(m_pagina);
    auto decodifica = anteprima(std::move(b64), m_lato, m_pagina->devicePixelRatioF());
    QImage img = co_await decodifica;
    // The page may have closed during the wait, so the guard is checked before m_pagina is touched
    // again.
    TK_ESCI_SE_CHIUSA(g);
    if (!ancora())
        co_return;
    m_anteprimeFile.insert(chiave, img);
    m_pagina->ricostruisci();
}

QCoro::Task<> TessereAllegati::decodificaElenco(QList<VoceAllegato> voci, std::function<bool()> attuale)
{
    tk::Guardia g(m_pagina);
    const qreal dpr = m_pagina->devicePixelRatioF();
    for (const VoceAllegato &v : voci) {
        // Skips entries not downloaded, not pictures by their shown name, or already decoded. A
        // later call after a rebuild therefore decodes only new pictures.
        if (!v.isDownloaded || !NomiFile::isImmagine(NomiFile::estensione(NomiFile::nomeVisualizzato(v.nome)))
            || m_anteprimeElenco.contains(v.path))
            continue;
        // Pictures are decoded one at a time, and each arrival rebuilds the page.
        auto decodifica = anteprima(v.b64, m_lato, dpr);
        QImage img = co_await decodifica;
        TK_ESCI_SE_CHIUSA(g);
        if (!attuale())
            co_return;   // a newer listing decodes its own
        m_anteprimeElenco.insert(v.path, img);
        m_pagina->ricostruisci();
    }
}

GrigliaTessere *TessereAllegati::griglia(const QList<VoceInCoda> &inviati, const QList<VoceAllegato> &elenco,
                                         const QList<VoceInCoda> &attesa, const Azioni &azioni) const
{
    auto *griglia = new GrigliaTessere(m_lato, spazio);
    // An editor's files already under its record stay, without their cross.
    for (const VoceInCoda &v : inviati)
        griglia->aggiungi(new TesseraAllegato(v.file.nome, anteprimaFile(v.chiave), m_lato, {}));
    for (int i = 0; i < elenco.size(); ++i) {
        const VoceAllegato &v = elenco[i];
        std::function<void()> tocco, badge;
        if (azioni.gestione) {
            // In management mode a listed file gets a bin badge that deletes by path and ignores
            // taps; otherwise a tap opens it by its index in `elenco`.
            badge = [elimina = azioni.elimina, path = v.path] { elimina(path); };
        } else {
            tocco = [apri = azioni.apri, i] { apri(i); };
        }
        griglia->aggiungi(new TesseraAllegato(NomiFile::nomeVisualizzato(v.nome), anteprimaElenco(v.path), m_lato,
                                              tocco, badge, QStringLiteral("delete")));
    }
    for (const VoceInCoda &v : attesa) {
        auto *t = new TesseraAllegato(v.file.nome, anteprimaFile(v.chiave), m_lato, {},
                                      [togli = azioni.togli, chiave = v.chiave] { togli(chiave); });
        t->impostaInAttesa(azioni.veloAttesa);
        griglia->aggiungi(t);
    }
    return griglia;
}
