#include "dati_globali.h"

#include "preferenze.h"
#include "toolkit/console.h"

ContatoreOsservabile DatiGlobali::triggerAggiornamento;

void ContatoreOsservabile::setValue(int valore)
{
    m_valore = valore;
    emit changed(m_valore);
}

QMetaObject::Connection ContatoreOsservabile::aggiungiAscoltatore(QObject *contesto,
                                                                   std::function<void()> ascoltatore)
{
    return connect(this, &ContatoreOsservabile::changed, contesto,
                   [a = std::move(ascoltatore)](int) { a(); });
}

void ContatoreOsservabile::rimuoviAscoltatore(const QMetaObject::Connection &connessione)
{
    QObject::disconnect(connessione);
}

namespace {

// Strict whole-number parse: digits with an optional sign, nothing around them.
std::optional<int> intero(const QString &s)
{
    if (s.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        const bool cifra = c >= u'0' && c <= u'9';
        if (!cifra && !(i == 0 && s.size() > 1 && (c == u'+' || c == u'-')))
            return std::nullopt;
    }
    bool ok = false;
    const int n = s.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

bool DatiGlobali::salvaDatiLocale(QString *errore)
{
    if (!Preferenze::arciereJson.imposta(json::codifica(arciere), errore))
        return false;
    if (!Preferenze::ultimaModifica.imposta(ultimaModifica, errore))
        return false;
    tk::console(QStringLiteral("Dati arciere salvati in locale!"));
    return true;
}

bool DatiGlobali::caricaDatiLocale(QString *errore)
{
    const std::optional<QString> testoArciere = Preferenze::arciereJson.letto();
    const std::optional<QString> stamp = Preferenze::ultimaModifica.letto();
    if (testoArciere) {
        QString motivo;
        std::optional<Json> letto = json::decodifica(*testoArciere, &motivo);
        if (!letto || !letto->is_object()) {
            if (errore)
                *errore = letto ? QStringLiteral("il record salvato non è un oggetto JSON") : motivo;
            return false;
        }
        arciere = std::move(*letto);
    }
    if (stamp)
        ultimaModifica = *stamp;
    return true;
}

QString DatiGlobali::percorsoLogo()
{
    const QDate d = oggi();
    const bool natale = (d.month() == 12 && d.day() >= 8) || (d.month() == 1 && d.day() <= 6);
    return natale ? QStringLiteral("assets/images/Saettix_natale.png")
                  : QStringLiteral("assets/images/logo.png");
}

bool DatiGlobali::isCompleanno()
{
    const QString data = json::testo(arciere, "data_di_nascita").trimmed();
    if (data.isEmpty())
        return false;

    std::optional<int> giorno, mese;
    if (data.contains(u'/')) {
        const QStringList parti = data.split(u'/');
        if (parti.size() < 2)
            return false;
        giorno = intero(parti[0]);
        mese = intero(parti[1]);
    } else if (data.contains(u'-')) {
        const QStringList parti = data.split(u'-');
        if (parti.size() < 2)
            return false;
        if (parti[0].size() == 4) {
            if (parti.size() < 3)
                return false;
            mese = intero(parti[1]);
            giorno = intero(parti[2].section(u' ', 0, 0));
        } else {
            giorno = intero(parti[0]);
            mese = intero(parti[1]);
        }
    } else {
        return false;
    }
    if (!giorno || !mese)
        return false;
    const QDate d = oggi();
    return *giorno == d.day() && *mese == d.month();
}

bool DatiGlobali::haQualcheRuolo()
{
    for (const QString &t : tokenRuoli)
        if (haRuolo(t))
            return true;
    return false;
}
