#pragma once
// One board message for the staff: the card of the members' detail, the title and
// text edited in a dialog (pencil), and a manage-files mode that deletes attachments
// and sends new files or a camera photo. Returns whether anything changed.
// An upload that fails keeps the files not yet sent whole: the red message's
// "Riprova", and the next "Allega File" or "Scatta Foto", send them first, so no
// file reaches the message twice.
#include "json.h"
#include "trasferimento_a_pacchetti.h"

#include "toolkit/pagina.h"

#include <QHash>
#include <QImage>

class DettaglioMessaggioBachecaPage : public tk::Pagina
{
    Q_OBJECT
public:
    static constexpr int latoTessera = 160;
    static constexpr int massimoAllegati = 10;

    explicit DettaglioMessaggioBachecaPage(Json datiMessaggio, QWidget *genitore = nullptr);

    const Json &msgData() const { return _msgData; }
    const QList<VoceAllegato> &allegati() const { return _allegati; }
    bool inCaricamento() const { return _inCaricamento; }
    bool gestioneFile() const { return _gestioneFile; }
    bool modificato() const { return _modificato; }
    QString statoCaricamento() const { return _statoCaricamento; }
    const QList<FileDaCaricare> &fileNonInviati() const { return m_nonInviati; }
    QCoro::Task<> riprovaCaricamento();
    void impostaGestioneFile(bool si);

    QCoro::Task<> _apriModificaTesto();
    QCoro::Task<> _eliminaAllegato(QString path);
    QCoro::Task<> _aggiungiNuoviFile();
    QCoro::Task<> _scattaNuovaFoto();
    QCoro::Task<> _apriAllegato(int indice);

    bool richiestaIndietro() override;

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> _scaricaInfoImmagini();
    // Sends `file` in turn, re-reads this message's attachments and lists them again;
    // false on a failure (then the busy state has ended).
    QCoro::Task<bool> inviaERileggi(QList<FileDaCaricare> file, bool foto);
    void segnaModificato();

    const Json datiMessaggio;
    Json _msgData;
    QList<VoceAllegato> _allegati;
    bool _inCaricamento = true;
    bool _gestioneFile = false;
    bool _modificato = false;
    double _progresso = 0;
    QString _statoCaricamento;
    QHash<QString, QImage> m_anteprime;   // by path, decoded at tile size
    QList<FileDaCaricare> m_nonInviati;   // left by a failed upload, sent before any new file
};
