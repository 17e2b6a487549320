// The demo club's accounts: two years of movements, fee rows and a price list, and the
// fees of one archer's own summary.
#include "archivio_contabilita.h"
#include "server_impl.h"

#include <QDate>

namespace srv {

void Server::Impl::seminaDemoContabilita()
{
    // Every movement, year and fee below is written through this one accounting archive over the
    // server's SQL connection.
    ArchivioContabilita conti(archivio.sql());
    // Each template movement has an amount in cents and entrata set for income; a null categoria
    // yields a row with an empty category.
    struct Voce {
        const char *categoria, *descrizione;
        qint64 centesimi;
        bool entrata;
    };
    const Voce voci[] = {
        {"Quote", "Quota associativa", 15000, true},  {"Luce", "Bolletta elettrica", 8450, false},
        {"Materiale", "Paglioni e visuali", 23990, false}, {"Gare", "Iscrizione gara indoor", 4000, true},
        {"Affitto", "Palestra comunale", 30000, false}, {nullptr, "Spese varie", 1250, false},
        {"Sponsor", "Contributo sponsor", 50000, true}, {"Acqua", "Bolletta acqua", 3575, false},
    };
    const char *tessere[] = {"100001", "100002", "100003", "100004"};
    const auto semina = [&](qint64 anno, int annoSolare, int quanti, int seme) {
        for (int i = 0; i < quanti; ++i) {
            // Items are picked by (i*5+seme) mod 8; as 5 and 8 share no factor, any eight
            // consecutive rows use all eight items. With seme 3, i=1 gives 8 mod 8 = 0, the
            // membership fee.
            const Voce &v = voci[(i * 5 + seme) % std::size(voci)];
            // Rows are spaced eleven days apart from 8 January plus the seed. In 2024, i=31 lands
            // 341 days later, on 14 December, so each year's rows stay within it.
            const QDate giorno = QDate(annoSolare, 1, 8).addDays(i * 11 + seme);
            QString data = giorno.toString(Qt::ISODate);
            // Only the fourth row of each year carries a time of day, so the data mixes bare ISO
            // dates with date-time text.
            if (i == 3)
                data += QStringLiteral(" 14:30:00");
            // Amounts vary by 0, 125, 250 or 375 cents. For example, i=6 on a 15000 item gives
            // 15250.
            const qint64 importo = v.centesimi + (i % 4) * 125;
            // Only income rows categorised "Quote" get a card number. The null check runs first,
            // so no QByteArray is built from a null category.
            const bool quota = v.entrata && v.categoria && QByteArray(v.categoria) == "Quote";
            // Rows with i divisible by three are "Telematico" and all others "Contanti".
            conti.aggiungiMovimento(anno, data, v.entrata ? "Entrata" : "Uscita", i % 3 ? "Contanti" : "Telematico",
                                    importo, v.categoria ? QString(v.categoria) : QString(),
                                    QString::fromUtf8(v.descrizione),
                                    quota ? QString(tessere[i % std::size(tessere)]) : QString());
        }
    };
    // 2024 has no predecessor and two nonzero amounts. 2025 then takes a2024 as its predecessor
    // with zeros.
    const qint64 a2024 = conti.creaAnno(QStringLiteral("Anno 2024"), std::nullopt, 120000, 350050);
    semina(a2024, 2024, 32, 0);
    // Each of the four cards owes 20000 cents in 2024, added with price-list item 0.
    for (const char *t : tessere)
        conti.aggiungiQuota(a2024, QString(t), 0, QStringLiteral("Quota associativa"), 20000);
    const qint64 a2025 = conti.creaAnno(QStringLiteral("Anno 2025"), a2024, 0, 0);
    semina(a2025, 2025, 28, 3);

    // A price list, and 2025 fees settled (100008), in debt with a row of no price-list
    // item (100001) and overpaid (100006).
    const qint64 associativa = conti.aggiungiVoce(QStringLiteral("Quota associativa"), 20000);
    const qint64 tesseramento = conti.aggiungiVoce(QStringLiteral("Tesseramento federale"), 3550);
    conti.aggiungiVoce(QStringLiteral("Quota Giovani"), 12000);
    // Links the 2024 fee rows named "Quota associativa", added above without an item, to the new
    // price-list item.
    conti.collegaQuote(a2024, QStringLiteral("Quota associativa"), associativa);
    const auto quota = [&](const char *tessera, qint64 listino, const char *nome, qint64 c) {
        conti.aggiungiQuota(a2025, QString::fromLatin1(tessera), listino, QString::fromUtf8(nome), c);
    };
    quota("100008", associativa, "Quota associativa", 20000);
    quota("100001", associativa, "Quota associativa", 20000);
    quota("100001", 0, "Contributo trasferta", 1500);
    quota("100006", tesseramento, "Tesseramento federale", 3550);
    // Against the fees above: 100008 pays 20000 of 20000, 100001 pays 10000 of 21500 and still
    // owes 11500, and 100006 pays 5000 against 3550, 1450 over.
    conti.aggiungiMovimento(a2025, QStringLiteral("2025-02-10"), "Entrata", "Telematico", 20000, QStringLiteral("Quote"),
                            QStringLiteral("Quota associativa"), QStringLiteral("100008"));
    conti.aggiungiMovimento(a2025, QStringLiteral("2025-02-12"), "Entrata", "Contanti", 10000, QStringLiteral("Quote"),
                            QStringLiteral("Acconto quota"), QStringLiteral("100001"));
    conti.aggiungiMovimento(a2025, QStringLiteral("2025-02-14"), "Entrata", "Contanti", 5000, QStringLiteral("Quote"),
                            QStringLiteral("Tesseramento federale"), QStringLiteral("100006"));
}

// After the accounting demo: a year with 30,00 due and nothing paid, and the last year
// settled by one payment of 20,20 against items of 10,05 and 10,15.
void Server::Impl::seminaDemoQuote(const QString &tessera)
{
    ArchivioContabilita conti(archivio.sql());
    // Looks up the two years created by seminaDemoContabilita by name.
    const std::optional<qint64> anni[2] = {conti.annoDiNome(QStringLiteral("Anno 2024")),
                                           conti.annoDiNome(QStringLiteral("Anno 2025"))};
    // If either year is missing, nothing is added, so this must run after the accounting demo.
    if (!anni[0] || !anni[1])
        return;
    conti.aggiungiQuota(*anni[0], tessera, 0, QStringLiteral("Quota associativa"), 3000);
    conti.aggiungiQuota(*anni[1], tessera, 0, QStringLiteral("Quota associativa"), 1005);
    conti.aggiungiQuota(*anni[1], tessera, 0, QStringLiteral("Tesseramento federale"), 1015);
    conti.aggiungiMovimento(*anni[1], QStringLiteral("2025-02-10"), QStringLiteral("Entrata"),
                            QStringLiteral("Contanti"), 2020, QStringLiteral("Quote"),
                            QStringLiteral("Quote sociali"), tessera);
}

} // namespace srv
