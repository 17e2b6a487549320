#pragma once
// The home shell's profile photo, handed to the dashboard: read from the cached file
// (foto_profilo.h) when its hash is the server's, else fetched and cached. One load
// at a time: a load asked for meanwhile (another card) runs after it. The shell holds
// the loads back while the board preview loads after the first frame.
//
//     m_foto = new FotoProfiloHome(this);   // the shell: guards and rebuilds
//     m_foto->controllaTessera();           // before every build of the dashboard
//     m_dashboard->impostaFoto(m_foto->foto());
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

namespace tk { class Pagina; }

class FotoProfiloHome : public QObject
{
    Q_OBJECT
public:
    explicit FotoProfiloHome(tk::Pagina *shell);

    const std::optional<QImage> &foto() const { return m_foto; }
    // A load running or held back.
    bool inCorso() const { return m_inCorso || m_trattenuta; }
    // While held back a load asked for does nothing; one already running keeps its own mark.
    void trattieni(bool si) { m_trattenuta = si; }

    // The card of the session's user changed: the photo goes and is loaded anew.
    void controllaTessera();
    // After the personal-data page: the cached file, else a load.
    void aggiornaDopoDatiPersonali();
    QCoro::Task<> _caricaFotoProfilo();

private:
    QCoro::Task<> caricaUnaVolta(QString tessera);

    tk::Pagina *m_shell;
    std::optional<QImage> m_foto;
    QString m_tesseraFoto;
    bool m_inCorso = false;
    bool m_trattenuta = false;
};
