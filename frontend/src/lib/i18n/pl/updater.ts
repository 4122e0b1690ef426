// Aktualizacja: stan pobierania, okna aktualizacji i ustawienia aktualizacji.
export default {
  downloading: {
    title: "Pobieranie wersji {version}",
    progressUnknown: "Pobieranie… – możesz dalej pracować.",
    progress: "{percent}% – możesz dalej pracować.",
  },
  upToDate: {
    title: "Masz najnowszą wersję",
    body: "Nie ma nowszej wersji.",
  },
  failed: {
    check: "Nie udało się sprawdzić aktualizacji",
    download: "Nie udało się pobrać aktualizacji",
    install: "Nie udało się zainstalować aktualizacji",
    noSourceHint: "Ta kompilacja nie ma skonfigurowanego źródła aktualizacji, więc nie może ich szukać. Nowsze wersje są dostępne tam, skąd zainstalowano tę.",
    serverHint: "Połączono z serwerem aktualizacji, ale jego odpowiedzi nie dało się użyć. Spróbuj ponownie później.",
    offlineHint: "To normalne na komputerze bez dostępu do internetu.",
    installHint: "Nic nie zostało zmienione. Możesz spróbować ponownie przez Sprawdź aktualizacje.",
  },
  installing: {
    title: "Instalowanie wersji {version}",
    body: "Morvantix FCS zostanie zamknięty i uruchomiony ponownie po zakończeniu instalacji.",
  },
  ready: {
    title: "Wersja {version} jest gotowa do instalacji",
    body: "Została pobrana i zweryfikowana; nic nie jest jeszcze zainstalowane. Instalacja zamknie Morvantix FCS i uruchomi go ponownie – najpierw pojawi się pytanie o zapisanie niezapisanej pracy.",
  },
  available: {
    title: "Dostępna jest wersja {version}",
    body: "Aktualizacja jest podpisana przez Morvantix i weryfikowana przed instalacją. Pobiera się w tle; Ty decydujesz, kiedy ją zainstalować.",
  },
  actions: {
    close: "Zamknij",
    later: "Później",
    installAndRestart: "Zainstaluj i uruchom ponownie",
    notNow: "Nie teraz",
    download: "Pobierz",
  },
  settings: {
    title: "Aktualizacje",
    autoCheck: "Automatycznie sprawdzaj aktualizacje przy uruchomieniu",
    note: "Aktualizacje nigdy nie są instalowane bez pytania ani stosowane bez wybranego przez Ciebie ponownego uruchomienia.",
    checkNow: "Sprawdź aktualizacje",
    checking: "Sprawdzanie…",
  },
};
