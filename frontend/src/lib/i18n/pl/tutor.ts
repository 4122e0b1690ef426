// Tutor cytometrii przepływowej (panel i szesnaście artykułów) oraz quiz.
export default {
  categories: {
    fundamentals: "Podstawy",
    gating: "Bramkowanie",
    compensation: "Kompensacja",
    transforms: "Transformacje",
    markersPanels: "Markery i panele",
    qualityControl: "Kontrola jakości",
    analysis: "Analiza",
  },
  panel: {
    title: "Tutor cytometrii przepływowej",
    search: "Szukaj tematów...",
    allTopics: "Wszystkie tematy",
    resultsFor: {
      one: "{count} wynik dla „{query}”",
      few: "{count} wyniki dla „{query}”",
      many: "{count} wyników dla „{query}”",
      other: "{count} wyniku dla „{query}”",
    },
    noTopics: "Nie znaleziono tematów",
    tryAnother: "Spróbuj innego wyszukiwanego hasła",
    back: "Wróć do tematów",
    related: "Powiązane tematy",
    askAi: "Poproś AI o wyjaśnienie na moich danych",
    askQuestion: "Wyjaśnij dokładniej temat „{title}”, w miarę możliwości na przykładach z moich bieżących danych.",
  },
  quiz: {
    title: "Quiz z cytometrii przepływowej",
    score: "Wynik:",
    scoreValue: "{correct}/{total}",
    noFile: "Nie wczytano pliku. Otwórz plik FCS, aby rozpocząć quiz.",
    heading: "Sprawdź swoją wiedzę",
    intro: "Pytania quizowe tworzone przez AI na podstawie twoich rzeczywistych danych z {file}. Wybierz poziom trudności i temat, aby zacząć.",
    difficulty: "Poziom trudności",
    difficulties: { beginner: "Początkujący", intermediate: "Średniozaawansowany", advanced: "Zaawansowany" },
    topic: "Temat",
    topics: {
      general: "Ogólne",
      gating: "Bramkowanie",
      compensation: "Kompensacja",
      transforms: "Transformacje",
      qc: "Kontrola jakości",
      populations: "Populacje",
    },
    generate: "Utwórz pytanie",
    configureFirst: "Najpierw skonfiguruj dostawcę AI w ustawieniach.",
    resetScore: "Wyzeruj wynik",
    noFileLoaded: "Nie wczytano pliku. Najpierw otwórz plik FCS.",
    noProvider: "Nie skonfigurowano dostawcy AI.",
    unparsable: "Nie udało się odczytać pytania z odpowiedzi AI. Spróbuj ponownie.",
    generating: "Analizowanie twoich danych i układanie pytania...",
    question: "Pytanie {number}",
    showHint: "Pokaż podpowiedź",
    hint: "Podpowiedź:",
    toolCalls: {
      one: "Użyto {count} wywołania narzędzia",
      few: "Użyto {count} wywołań narzędzi",
      many: "Użyto {count} wywołań narzędzi",
      other: "Użyto {count} wywołania narzędzi",
    },
    yourAnswer: "Twoja odpowiedź",
    answerPlaceholder: "Wpisz tutaj odpowiedź...",
    check: "Sprawdź odpowiedź",
    checking: "Sprawdzanie...",
    evaluating: "Ocenianie twojej odpowiedzi...",
    changeSettings: "Zmień ustawienia",
    next: "Następne pytanie",
  },
  articles: {
    whatIsFlowCytometry: {
      title: "Czym jest cytometria przepływowa?",
      summary: "Cytometria przepływowa mierzy fizyczne i chemiczne cechy komórek, gdy przepływają w strumieniu cieczy przez wiązkę lasera.",
      body: `## Jak to działa

1. **Przygotowanie próbki**: komórki zawiesza się w płynie i barwi przeciwciałami lub barwnikami fluorescencyjnymi.
2. **Ogniskowanie hydrodynamiczne**: płyn osłonowy (sheath) ustawia komórki w szeregu, tak aby mijały lasery pojedynczo.
3. **Oświetlenie laserem**: każda komórka przecina jedną lub więcej wiązek lasera.
4. **Detekcja**: detektory zbierają światło rozproszone i fluorescencję emitowaną przez każdą komórkę.
5. **Cyfryzacja**: każdy impuls zamienia się w liczby — jeden wiersz na komórkę (*zdarzenie*), jedna kolumna na parametr.

## Najważniejsze pomiary

- **Rozproszenie do przodu (FSC)**: światło rozproszone wzdłuż wiązki, związane z wielkością komórki.
- **Rozproszenie boczne (SSC)**: światło rozproszone pod kątem 90°, związane z ziarnistością i złożonością wnętrza komórki.
- **Fluorescencja**: światło emitowane przez fluorochromy, które mówi, jakie markery niesie komórka.

## Zastosowania

Immunofenotypowanie, analiza cyklu komórkowego, apoptoza i żywotność, sortowanie komórek, wykrywanie rzadkich zdarzeń oraz diagnostyka kliniczna, np. typowanie białaczek i oznaczanie liczby limfocytów CD4.

## Typowe liczby

Próbka zawiera od dziesiątek tysięcy do milionów zdarzeń; nowoczesne aparaty mierzą od 10 do 40 i więcej parametrów na komórkę, z prędkością tysięcy komórek na sekundę.`,
    },
    scatterParameters: {
      title: "Rozproszenie do przodu i boczne (FSC i SSC)",
      summary: "FSC wskazuje wielkość komórki, a SSC złożoność jej wnętrza. Razem rozdzielają główne populacje komórek.",
      body: `## Rozproszenie do przodu (FSC)

Rozproszenie do przodu to światło ugięte pod małymi kątami wzdłuż toru lasera. Większe komórki rozpraszają więcej światła do przodu, więc FSC jest przybliżoną miarą **wielkości**. Zależy też od współczynnika załamania i od tego, czy komórka żyje.

## Rozproszenie boczne (SSC)

Rozproszenie boczne zbiera się pod kątem około 90° do wiązki. Rośnie wraz z **ziarnistością i złożonością wnętrza**: ziarnistości, płatowate jądro i fałdy błony rozpraszają światło na boki.

## Rozpoznawanie komórek krwi po rozproszeniu

Na wykresie FSC względem SSC dla krwi po lizie:

- **Limfocyty**: niskie FSC, niskie SSC — zwarte skupisko.
- **Monocyty**: wyższe FSC, pośrednie SSC.
- **Granulocyty**: wysokie SSC dzięki ziarnistościom.
- **Resztki komórkowe i martwe komórki**: bardzo niskie FSC, zwykle wykluczane na początku.

## FSC-A, FSC-H i FSC-W

Każdy impuls opisują jego **pole (A)**, **wysokość (H)** i **szerokość (W)**. Pole to całka impulsu i najlepsza miara całkowitego sygnału; wysokość to jego szczyt. U pojedynczej komórki pole i wysokość są proporcjonalne, natomiast dwie sklejone komórki dają dłuższy impuls o większym polu przy tej samej wysokości — dlatego do wykrywania dubletów używa się FSC-A względem FSC-H.`,
    },
    fluorescencePrinciples: {
      title: "Fluorescencja w cytometrii przepływowej",
      summary: "Fluorochromy pochłaniają światło lasera i emitują je przy dłuższych falach. Każdy detektor rejestruje określony zakres emisji.",
      body: `## Wzbudzenie i emisja

Fluorochrom pochłania światło w swoim zakresie **wzbudzenia** i emituje je ponownie przy dłuższej fali, w swoim zakresie **emisji** (przesunięcie Stokesa). Każdy laser (np. 405, 488, 561 i 640 nm) wzbudza fluorochromy, które pochłaniają przy jego długości fali.

## Detektory i filtry

Filtry pasmowe kierują każdą część widma do osobnego detektora, więc każdy detektor zbiera jedno okno emisji — jeden *kanał*, np. FITC albo PE.

## Nakładanie się widm

Widma emisji są szerokie: część światła fluorochromu trafia do detektorów sąsiadów. Ten **spillover** koryguje się kompensacją.

## Popularne fluorochromy

- **FITC** i **Alexa Fluor 488**: laser niebieski, emisja zielona.
- **PE**: bardzo jasny, laser niebieski lub żółtozielony.
- **APC**: laser czerwony, jasny.
- **Barwniki tandemowe** (PE-Cy7, APC-Cy7): emisja daleko w czerwieni, ale mogą ulegać degradacji.
- Barwniki **Brilliant Violet**: laser fioletowy, wiele kolorów.

## Jasność

Jasność zależy od fluorochromu i od aparatu. PE i APC są jasne; FITC i Pacific Blue są słabsze.

## Wskazówka do projektowania panelu

Jasne fluorochromy przydzielaj markerom o niskiej ekspresji, a słabe fluorochromy markerom występującym obficie.`,
    },
    gatingBasics: {
      title: "Czym jest bramkowanie?",
      summary: "Bramkowanie to wybieranie określonych populacji komórek przez rysowanie obszarów na wykresach punktowych lub histogramach.",
      body: `## Po co bramkować?

Próbka to mieszanina wielu typów komórek z resztkami komórkowymi, martwymi komórkami i dubletami. Bramkowanie zostawia zdarzenia należące do badanej populacji, tak aby statystyki opisywały tylko ją.

## Rodzaje bramek

- **Prostokąt**: ramka na dwóch parametrach.
- **Wielokąt**: dowolny kształt dla nieregularnych skupisk.
- **Elipsa**: owal wokół zaokrąglonej populacji.
- **Kwadrant**: cztery obszary z jednego punktu przecięcia, dla dwóch markerów naraz (CD4+CD8−, CD4+CD8+ …).
- **Zakres**: przedział na jednym parametrze, rysowany na histogramie.

## Przykładowa hierarchia

1. Komórki: FSC-A względem SSC-A, bez resztek komórkowych.
2. Singlety: FSC-A względem FSC-H.
3. Żywe komórki: ujemne dla barwnika żywotności.
4. Limfocyty T: CD3+.
5. Limfocyty T pomocnicze i cytotoksyczne: CD4+ i CD8+.

Każdą bramkę stosuje się **wewnątrz** jej bramki nadrzędnej, więc jej odsetki odnoszą się do populacji nadrzędnej.

## Dobre praktyki

- Zaczynaj szeroko i zawężaj krok po kroku.
- Granice ustalaj na podstawie kontroli (FMO, niebarwionej), a nie tylko na oko.
- Używaj tych samych bramek we wszystkich próbkach jednego eksperymentu.
- Sprawdzaj bramki metodą back-gatingu.`,
    },
    doubletDiscrimination: {
      title: "Eliminacja dubletów (bramkowanie singletów)",
      summary: "Dublet to dwie komórki zmierzone jako jedno zdarzenie. Użyj FSC-A względem FSC-H, aby je rozpoznać i wykluczyć.",
      body: `## Czym jest dublet?

Gdy dwie komórki mijają laser razem, dają jedno zdarzenie o mniej więcej dwukrotnym sygnale. Dublet komórki CD4+ i komórki CD8+ wygląda jak podwójnie dodatnia komórka, która nie istnieje.

## Rozpoznawanie dubletów

Narysuj **FSC-A** (pole) względem **FSC-H** (wysokość):

- **Singlety** leżą na wąskiej przekątnej: pole i wysokość rosną razem.
- **Dublety** leżą poniżej, w prawo: ich impuls jest dłuższy, więc pole jest większe przy tej samej wysokości.

Jako drugiej kontroli można użyć SSC-A względem SSC-H albo FSC-H względem FSC-W.

## Ustawianie bramki

Narysuj wąski wielokąt wzdłuż przekątnej, zachowaj główną populację i pomiń zdarzenia odpływające w stronę większego pola. W większości próbek singlety stanowią 85–95% komórek.

## Dlaczego to działa

Wysokość impulsu zostaje osiągnięta, gdy tylko komórka znajdzie się w całości w wiązce, ale pole rośnie dalej, dopóki mija ją druga komórka.

## Koszt pominięcia

Dublety zawyżają populacje podwójnie dodatnie, zniekształcają analizę cyklu komórkowego (dublet G1 wygląda jak komórka G2/M) i dodają fałszywe rzadkie zdarzenia.`,
    },
    viabilityGating: {
      title: "Bramkowanie żywotności",
      summary: "Martwe komórki wiążą przeciwciała niespecyficznie. Użyj barwników żywotności, aby je rozpoznać i wykluczyć.",
      body: `## Dlaczego wykluczać martwe komórki?

Martwe i obumierające komórki mają nieszczelne błony, niespecyficznie wiążą przeciwciała i często wykazują autofluorescencję. Dają wyniki fałszywie dodatnie i rozmywają populacje.

## Rodzaje barwników żywotności

- **Barwniki DNA nieprzenikające przez błonę** (jodek propidyny, 7-AAD, DAPI): wnikają tylko do komórek z uszkodzoną błoną. Muszą pozostać w buforze i nie można ich używać po utrwaleniu.
- **Barwniki reagujące z aminami (utrwalalne)**: wiążą białka; martwe komórki, z otwartymi błonami, pobierają znacznie więcej barwnika. Przetrwają utrwalanie i permeabilizację.

## Ustawianie bramki

1. Najpierw wybramkuj komórki i singlety.
2. Przedstaw barwnik żywotności względem parametru rozproszenia albo na histogramie.
3. Zachowaj populację ujemną (słabą) dla barwnika: to są żywe komórki.
4. Użyj kontroli z komórkami zabitymi ciepłem, aby zobaczyć, gdzie wypadają martwe komórki.

## Oczekiwane wyniki

Świeża krew ma zwykle ponad 95% żywych komórek; komórki z hodowli lub po rozmrożeniu mogą mieć ich znacznie mniej. Próbka z wieloma martwymi komórkami zasługuje na uwagę w raporcie, bo pozostałe populacje mogą być obciążone.`,
    },
    gatingHierarchy: {
      title: "Dobre praktyki hierarchii bramkowania",
      summary: "Dobrze zbudowana hierarchia bramkowania daje czyste dane, bo systematycznie usuwa artefakty przed fenotypowaniem.",
      body: `## Standardowa hierarchia w immunofenotypowaniu

1. **Czas**: usuń skoki i przerwy w przepływie (Time względem kanału fluorescencji).
2. **Rozproszenie**: komórki na FSC-A względem SSC-A, bez resztek komórkowych.
3. **Singlety**: FSC-A względem FSC-H.
4. **Żywotność**: żywe komórki, ujemne dla barwnika żywotności.
5. **Linia komórkowa**: leukocyty CD45+, potem limfocyty T CD3+, limfocyty B CD19+, komórki NK CD56+…
6. **Subpopulacje**: limfocyty T CD4+ i CD8+, subpopulacje pamięci i naiwne itd.

## Najważniejsze zasady

- Usuwaj artefakty **przed** fenotypowaniem: każdy krok oczyszczania chroni wszystkie bramki poniżej.
- Bramkuj na parametrach, które najlepiej rozdzielają populacje.
- Do wyznaczania granic słabych markerów używaj kontroli FMO (fluorescence minus one).
- Nazywaj bramki jasno, np. „Limfocyty T CD4+” zamiast „Bramka 7”.

## Back-gating

Pokaż populację końcową na wykresach jej przodków. Jeśli w każdej bramce nadrzędnej leży wyraźnie w środku, hierarchia jest poprawna; jeśli jest ucięta, któraś bramka nadrzędna jest za ciasna.

## Raportowanie

Raportuj całą hierarchię z liczbą zdarzeń każdej populacji i jej odsetkiem w populacji nadrzędnej oraz podaj, które kontrole wyznaczyły granice.`,
    },
    whatIsCompensation: {
      title: "Czym jest kompensacja?",
      summary: "Kompensacja koryguje nakładanie się widm fluorochromów, odejmując spillover od sygnału w każdym detektorze.",
      body: `## Dlaczego jest potrzebna?

Emisja fluorochromu trafia nie tylko do jego własnego detektora. Światło FITC pojawia się na przykład także w detektorze PE, więc komórki jasne w FITC wyglądają na PE-dodatnie nawet bez PE.

## Pomiar spillover

Kontrole barwione pojedynczo — komórki lub kulki z jednym fluorochromem każda — pokazują, ile każdego fluorochromu trafia do każdego detektora. Ten ułamek to jego **spillover**.

## Macierz spillover i macierz kompensacji

- **Macierz spillover** podaje dla każdego fluorochromu (wiersz) ułamek jego sygnału w każdym detektorze (kolumna).
- **Macierz kompensacji** jest jej odwrotnością.
- Pliki FCS często zawierają macierz aparatu w słowie kluczowym \`$SPILLOVER\` lub \`$COMP\`.

## Korekta

Pomnożenie zmierzonych wartości każdego zdarzenia przez macierz kompensacji daje wartości, jakie dałby każdy fluorochrom osobno. Skompensowane populacje układają się prosto względem osi, zamiast pochylać się po przekątnej.

## Kluczowe zasady

1. Kontrola musi być co najmniej tak jasna jak próbka.
2. Używaj tej samej serii fluorochromu co w próbce (zwłaszcza barwników tandemowych).
3. Traktuj kontrolę dokładnie tak samo jak próbkę.
4. Kompensuj przed bramkowaniem na fluorescencji.`,
    },
    compensationArtifacts: {
      title: "Artefakty kompensacji",
      summary: "Nadmierna i niedostateczna kompensacja dają charakterystyczne artefakty. Naucz się je rozpoznawać i usuwać.",
      body: `## Niedostateczna kompensacja

Odejmuje się za mało spillover. Komórki dodatnie dla jednego markera pochylają się **ukośnie w górę** w sąsiednim kanale i wyglądają na fałszywie podwójnie dodatnie.

## Nadmierna kompensacja

Odejmuje się za dużo. Komórki pojedynczo dodatnie zaginają się **poniżej zera** w sąsiednim kanale, a populacje ujemne wyglądają na zepchnięte w dół lub rozszczepione.

## Jak to sprawdzić

- Obejrzyj każdą parę silnie nakładających się fluorochromów na wykresie dwuparametrowym.
- Mediana populacji dodatniej w drugim kanale powinna odpowiadać medianie populacji ujemnej.
- Porównaj z kontrolami barwionymi pojedynczo.

## Rozrzut

Nawet idealna kompensacja nie usunie **błędu rozrzutu (spreading error)**: szum fotonowy jasnego sygnału poszerza sąsiedni kanał po odjęciu. To nie błąd macierzy; ogranicza on, jak słaby marker da się jeszcze rozdzielić obok jasnego. Dla markerów koeksprymowanych wybieraj fluorochromy o małym nakładaniu się widm.

## Typowe pułapki

- Kontrole słabsze niż próbka.
- Różne serie barwników tandemowych.
- Komórki z autofluorescencją użyte jako kontrola słabego kanału.
- Poprawianie macierzy na oko, aż wykres „wygląda dobrze”, zamiast jej zmierzenia.`,
    },
    transformsOverview: {
      title: "Transformacje danych: liniowa, logarytmiczna, logicle",
      summary: "Transformacje przeskalowują dane do wyświetlenia. Liniowa dla rozproszenia, logicle/biwykładnicza dla fluorescencji.",
      body: `## Liniowa

Wartości takie, jak zmierzono. Najlepsza dla parametrów **rozproszenia**, których populacje mają podobny rozrzut w całym zakresie, oraz dla zawartości DNA.

## Logarytmiczna

Ściska szeroki zakres w dekady, tak że populacje słabe i jasne mieszczą się na jednej osi. Nie pokazuje wartości zerowych ani ujemnych, które powstają przy kompensacji — gromadzą się one przy osi.

## Logicle (biwykładnicza)

Liniowa wokół zera i logarytmiczna dalej od niego. Wartości ujemne po kompensacji pozostają widoczne, a populacja ujemna wygląda jak symetryczna chmura, a nie ściana przy osi. To zwykły wybór dla **skompensowanej fluorescencji**. Jej parametry ustalają górę skali, liczbę dekad i szerokość obszaru liniowego.

## Arcsinh

Odwrotny sinus hiperboliczny, liniowy przy zerze i logarytmiczny dalej od niego, z jednym współczynnikiem (cofactor) ustalającym szerokość części liniowej. Często używany w cytometrii masowej (współczynnik ok. 5) i danych spektralnych (ok. 150).

## Kiedy której użyć

- Rozproszenie: liniowa.
- Skompensowana fluorescencja: logicle lub arcsinh.
- Nieskompensowana fluorescencja bez wartości ujemnych: logarytmiczna.

Transformacja zmienia tylko sposób wyświetlania: bramki i statystyki zachowują wartości danych.`,
    },
    commonMarkers: {
      title: "Popularne markery powierzchniowe",
      summary: "CD3, CD4, CD8, CD19, CD56 i inne markery identyfikują określone populacje komórek odpornościowych.",
      body: `## Limfocyty T

- **CD3**: kompleks receptora limfocytów T, na wszystkich limfocytach T.
- **CD4**: limfocyty T pomocnicze (słabo także na monocytach).
- **CD8**: limfocyty T cytotoksyczne (także na części komórek NK).
- **CD45RA / CD45RO, CCR7, CD27, CD28**: subpopulacje naiwne, pamięci centralnej, pamięci efektorowej i efektorowe.
- **CD25, CD127, FOXP3**: limfocyty T regulatorowe (CD25 wysoki, CD127 niski).

## Limfocyty B

- **CD19** i **CD20**: limfocyty B.
- **CD27**, **IgD**: limfocyty B pamięci i naiwne.
- **CD38**, **CD138**: plazmablasty i komórki plazmatyczne.

## Komórki NK

- **CD56** z **CD16**, na komórkach CD3-ujemnych: komórki NK CD56-bright (regulatorowe) i CD56-dim CD16+ (cytotoksyczne).

## Komórki mieloidalne

- **CD14**: monocyty klasyczne; **CD16** oznacza nieklasyczne.
- **CD11b**, **CD11c**, **CD33**: komórki mieloidalne i komórki dendrytyczne.
- **HLA-DR**: komórki prezentujące antygen.

## Markery uniwersalne

- **CD45**: wszystkie leukocyty, jaśniejszy na limfocytach niż na granulocytach.
- **Barwnik żywotności** powinien być w każdym panelu.`,
    },
    tCellPanel: {
      title: "Panel do immunofenotypowania limfocytów T",
      summary: "Podstawowy panel limfocytów T identyfikuje limfocyty T CD3+ i ich subpopulacje CD4+/CD8+, z wykluczeniem martwych komórek.",
      body: `## Minimalny panel 4-kolorowy

| Marker | Fluorochrom | Cel |
|---|---|---|
| CD3 | FITC | limfocyty T |
| CD4 | PE | limfocyty T pomocnicze |
| CD8 | APC | limfocyty T cytotoksyczne |
| Żywotność | 7-AAD | wykluczenie martwych komórek |

## Rozszerzony panel 8-kolorowy

Dodaj **CD45** (leukocyty), **CD45RA** i **CCR7** (subpopulacje naiwne i pamięci) oraz **CD25** lub **CD127** (limfocyty T regulatorowe), przydzielając jasne fluorochromy słabszym markerom.

## Strategia bramkowania

1. Komórki na FSC-A względem SSC-A.
2. Singlety na FSC-A względem FSC-H.
3. Żywe komórki: ujemne dla barwnika żywotności.
4. Limfocyty, potem limfocyty T CD3+.
5. CD4 względem CD8 na limfocytach T: CD4+CD8−, CD4−CD8+ oraz niewielkie grupy podwójnie dodatnie i podwójnie ujemne.
6. Dla subpopulacji pamięci: CD45RA względem CCR7 osobno na komórkach CD4+ i CD8+.

## Oczekiwane wyniki we krwi zdrowych dorosłych

- Limfocyty T: ok. 60–80% limfocytów.
- CD4+: ok. 30–60% limfocytów; CD8+: ok. 15–40%.
- Stosunek CD4/CD8: mniej więcej od 1 do 3.

Zakresy referencyjne różnią się między laboratoriami i z wiekiem; porównuj z własnymi.`,
    },
    panelDesign: {
      title: "Wskazówki do projektowania paneli przeciwciał",
      summary: "Dopasuj jasność fluorochromu do gęstości antygenu. Ogranicz nakładanie się widm markerów koeksprymowanych.",
      body: `## 1. Dopasuj jasność do ekspresji

Jasne fluorochromy (PE, APC, BV421) przydzielaj markerom słabym lub rzadkim; słabe fluorochromy (FITC, Pacific Blue) markerom obfitym, takim jak CD3 czy CD45.

## 2. Trzymaj nakładanie się widm z dala od markerów koeksprymowanych

Markery obecne na tych samych komórkach powinny trafić do kanałów, które prawie się nie przenikają. Markery na różnych komórkach (CD3 i CD19) mogą bezpiecznie zajmować sąsiednie kanały.

## 3. Uważaj na rozrzut

Spillover z jasnego sygnału poszerza sąsiedni kanał po kompensacji. Umieść słaby marker tam, gdzie przenika niewiele jasnych markerów, i korzystaj z macierzy rozrzutu spillover (spillover spreading matrix) aparatu, jeśli jest dostępna.

## 4. Zaplanuj kontrole

- **Kontrole kompensacji**: jedna kontrola barwiona pojedynczo na każdy fluorochrom.
- **Kontrole FMO** (fluorescence minus one): wszystkie barwienia oprócz jednego, aby wyznaczyć granicę tego markera.
- **Kontrole izotypowe**: o ograniczonej przydatności; kontrole FMO są zwykle lepsze.
- **Kontrole biologiczne**: próbki niestymulowane, znane próbki dodatnie i ujemne.

## 5. Miareczkuj każde przeciwciało

Przetestuj serię rozcieńczeń i wybierz stężenie z najlepszym rozdzieleniem komórek dodatnich i ujemnych (najwyższy staining index), a nie z najsilniejszym sygnałem.`,
    },
    instrumentQc: {
      title: "Kontrola jakości i kalibracja aparatu",
      summary: "Codzienna kontrola jakości z kulkami kalibracyjnymi zapewnia stałą sprawność aparatu w czasie.",
      body: `## Codzienne kroki kontroli jakości

1. **Kulki kalibracyjne**: zmierz kulki producenta, aby sprawdzić, czy czułość i rozdzielczość każdego detektora mieszczą się w normie.
2. **Ustawienie i opóźnienie laserów**: współczynniki zmienności (CV) kulek pokazują, czy lasery są dobrze ustawione; rosnący CV wskazuje na rozregulowanie.
3. **Układ przepływowy**: sprawdź, czy przepływ jest stabilny — bez pęcherzyków, zatorów i zmian ciśnienia. Szukaj stałej częstości zdarzeń i płaskiego wykresu Time.
4. **Śledzenie czułości**: codziennie zapisuj mediany intensywności kulek i napięcia detektorów, aby dryf był widoczny na wykresie.

## Standaryzacja między dniami

Używaj codziennie tych samych docelowych intensywności kulek, utrzymuj stałe napięcia w obrębie badania, a w długich badaniach mierz próbkę referencyjną.

## Kiedy się niepokoić

- CV kulek wyraźnie powyżej zwykłych wartości.
- Mediany kulek odbiegające od wartości docelowych o więcej niż ok. 10%.
- Niestabilna częstość zdarzeń albo wykres Time z przerwami i skokami.
- Nagła zmiana po serwisie, wymianie lasera lub nowych filtrach.

Jeśli kontrola jakości nie przejdzie, napraw aparat przed pomiarem próbek: danych zebranych na dryfującym aparacie nie da się potem w pełni skorygować.`,
    },
    mfiInterpretation: {
      title: "MFI: średnia czy mediana intensywności fluorescencji",
      summary: "MFI określa poziom ekspresji. Mediana jest lepsza od średniej, bo jest odporna na wartości odstające.",
      body: `## Średnia, mediana i średnia geometryczna

- **Średnia**: średnia arytmetyczna. Kilka bardzo jasnych zdarzeń podnosi ją w górę.
- **Mediana**: wartość środkowa. Odporna na wartości odstające i skośne rozkłady.
- **Średnia geometryczna**: średnia z logarytmów; dawniej przybliżała medianę danych o rozkładzie logarytmiczno-normalnym, ale nie jest określona dla wartości zerowych i ujemnych, które występują w danych skompensowanych.

## Której używać

**Mediana** to zwykły wybór dla fluorescencji: opisuje typową komórkę i nie zaburzają jej wartości ujemne ani odstające.

## Co mówi MFI

MFI mierzy, **ile** markera niosą komórki, a nie ile komórek go niesie. Dwie próbki mogą mieć ten sam odsetek komórek dodatnich przy bardzo różnych poziomach ekspresji.

## Ostrzeżenia

- MFI zależy od aparatu, napięć i fluorochromu: porównuj tylko w obrębie jednego eksperymentu albo używaj kulek kalibracyjnych.
- Zawsze podawaj, którą populację i którą statystykę raportujesz.
- Porównuj MFI wybramkowanej populacji, a nie całego pliku.

## Staining index

Staining index mierzy, jak dobrze barwienie rozdziela komórki dodatnie od ujemnych: (mediana dodatnich − mediana ujemnych) podzielona przez podwojone odchylenie standardowe komórek ujemnych.`,
    },
    percentPositive: {
      title: "Odsetek komórek dodatnich i ustawianie bramek",
      summary: "Odsetek zdarzeń w bramce silnie zależy od tego, gdzie leży jej granica.",
      body: `## Dlaczego granica ma znaczenie

Przy wyraźnie rozdzielonych populacjach niewielkie przesunięcie bramki niewiele zmienia. Przy ciągłym rozkładzie słabej ekspresji przesunięcie granicy może zmienić odsetek kilkukrotnie.

## Ustalanie granic na podstawie kontroli

- **Kontrole FMO**: próbka barwiona wszystkimi markerami oprócz jednego pokazuje, gdzie w pełnym panelu kończą się komórki ujemne dla tego markera, łącznie z rozrzutem od pozostałych fluorochromów. To najlepsza wskazówka dla słabych markerów.
- **Kontrole izotypowe**: szacują wiązanie niespecyficzne, ale pod wieloma względami różnią się od właściwego przeciwciała; używaj ich ostrożnie.
- **Kontrole biologiczne**: komórki niestymulowane wobec stymulowanych albo znane populacje dodatnie i ujemne w tej samej próbce.

## Typowe pułapki

- Ustawianie bramki na kontroli niebarwionej, co pomija rozrzut w pełnym panelu.
- Przesuwanie bramek na oko od próbki do próbki.
- Raportowanie odsetków z całego pliku zamiast z populacji nadrzędnej.
- Za mało zdarzeń: poniżej ok. 100 zdarzeń w bramce odsetek jest bardzo niepewny.

## Raportowanie

Podawaj odsetek razem z populacją nadrzędną („45% limfocytów T CD3+”), liczbę zdarzeń i sposób ustalenia granicy.`,
    },
  },
};
