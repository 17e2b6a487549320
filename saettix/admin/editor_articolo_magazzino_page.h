#pragma once
// "Aggiungi Articolo": registers a new warehouse item with up to 5 photos. Saving
// creates the item, sends each photo in slices under its id and closes with true.
//
// A save that fails after the server gave the item's id keeps that id: the next
// "Salva in Magazzino" sends only the photos not yet sent whole, under it, and never
// creates a second item.
#include "sezione_allegati.h"
#include "toolkit/pagina.h"

#include <QCoro/QCoroTask>
#include <optional>

class QPlainTextEdit;
namespace tk { class CampoTesto; }

class EditorArticoloMagazzinoPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit EditorArticoloMagazzinoPage(QWidget *genitore = nullptr);

    static constexpr int massimoFoto = 5;
    SezioneAllegati *sezioneAllegati() const { return m_allegati; }
    bool salvataggio() const { return m_salvataggio; }
    std::optional<qint64> idArticoloCreato() const { return m_record.id(); }
    QCoro::Task<> salvaArticolo();

protected:
    void costruisci(QWidget *area) override;

private:
    bool m_salvataggio = false;
    RecordUnaVolta m_record;   // the item the server created for this form
    SezioneAllegati *m_allegati;

    tk::CampoTesto *m_campoNome;
    tk::CampoTesto *m_campoCategoria;
    tk::CampoTesto *m_campoQuantita;
    QPlainTextEdit *m_campoDescrizione;
};
