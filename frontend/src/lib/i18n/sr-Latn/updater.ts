// Ažuriranja: stanje preuzimanja, dijalog ažuriranja, podešavanja ažuriranja.
export default {
  downloading: {
    title: "Preuzimanje verzije {version}",
    progressUnknown: "Preuzimanje… — možete nastaviti s radom.",
    progress: "{percent}% — možete nastaviti s radom.",
  },
  upToDate: { title: "Imate najnoviju verziju", body: "Novija verzija nije dostupna." },
  failed: {
    check: "Provera ažuriranja nije uspela",
    download: "Ažuriranje ne može da se preuzme",
    install: "Ažuriranje ne može da se instalira",
    noSourceHint: "Ova verzija nema podešen izvor ažuriranja, pa ne može da ih traži. Novije verzije dobijate tamo odakle je ova instalirana.",
    serverHint: "Server za ažuriranja je dostupan, ali njegov odgovor nije mogao da se iskoristi. Pokušajte ponovo kasnije.",
    offlineHint: "To je očekivano na računaru bez pristupa internetu.",
    installHint: "Ništa nije promenjeno. Možete pokušati ponovo preko Proveri ažuriranja.",
  },
  installing: { title: "Instaliranje verzije {version}", body: "Morvantix FCS će se zatvoriti i ponovo pokrenuti kada instalacija završi." },
  ready: {
    title: "Verzija {version} je spremna za instaliranje",
    body: "Preuzeta je i proverena; još ništa nije instalirano. Instaliranje zatvara Morvantix FCS i ponovo ga pokreće — prethodno ćete biti upitani da sačuvate nesačuvan rad.",
  },
  available: {
    title: "Dostupna je verzija {version}",
    body: "Ažuriranje je potpisala kompanija Morvantix i proverava se pre instaliranja. Preuzima se u pozadini; vi birate kada ćete ga instalirati.",
  },
  actions: { close: "Zatvori", later: "Kasnije", installAndRestart: "Instaliraj i ponovo pokreni", notNow: "Ne sada", download: "Preuzmi" },
  settings: {
    title: "Ažuriranja",
    autoCheck: "Automatski proveri ažuriranja pri pokretanju",
    note: "Ažuriranja se nikad ne instaliraju bez pitanja i nikad se ne primenjuju bez ponovnog pokretanja koje vi izaberete.",
    checkNow: "Proveri ažuriranja",
    checking: "Provera…",
  },
};
