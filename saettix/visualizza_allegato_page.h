#pragma once
// One training attachment of the instructor's library: title, description and
// its images, fetched one at a time from the club server and cached beside a
// version file ("allegato_<id>_<i>.png" / ".hash" in the application data
// directory), so that an image is fetched again only when its version changes
// or its file is gone. The loading runs to its end even when the page is closed.
// A tap on an image opens it full screen.
#include "json.h"
#include "tipi_server.h"
#include "toolkit/area_zoom.h"
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

class VisualizzaAllegatoPage : public tk::Pagina
{
    Q_OBJECT
public:
    VisualizzaAllegatoPage(QString idAllegato, AllegatoAllenamento datiAllegato, QWidget *genitore = nullptr);

    struct ImmagineCaricata
    {
        QString file;
        QImage immagine;
    };
    const QList<ImmagineCaricata> &immagini() const { return m_immagini; }
    bool caricamento() const { return m_caricamento; }

    // The bytes of a `get_imagine_allegato_allenamento` reply: blanks trimmed, one
    // pair of surrounding double quotes dropped, strict base64; nullopt (with the
    // reason) when it cannot be decoded.
    static std::optional<QByteArray> decodificaImmagine(const QString &risposta, QString *errore = nullptr);
    static QString fileImmagine(const QString &cartella, const QString &id, int i);
    static QString fileVersione(const QString &cartella, const QString &id, int i);

signals:
    void caricamentoFinito();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    // Not a member coroutine: it outlives the page.
    static QCoro::Task<> caricaImmaginiProgressivamente(QPointer<VisualizzaAllegatoPage> pagina, QString id,
                                                        Json immagini);
    void aggiungi(ImmagineCaricata immagine);
    void fine();

    const QString m_id;
    const Json m_dati;
    QList<ImmagineCaricata> m_immagini;
    bool m_caricamento = true;
};

// A black full-screen page showing one image, fitted, with pan and zoom between
// 0.5 and 4 times.
class FullScreenImageViewer : public tk::Pagina
{
    Q_OBJECT
public:
    explicit FullScreenImageViewer(QImage immagine, QWidget *genitore = nullptr);
    tk::AreaZoom *vista() const { return m_vista; }

protected:
    void costruisci(QWidget *area) override;

private:
    tk::AreaZoom *m_vista;
};
