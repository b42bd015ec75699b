<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="fr">
<context>
    <name>AlarmList</name>
    <message>
        <source>alarme</source>
        <translation>alarm</translation>
    </message>
    <message>
        <source>alerte</source>
        <translation>warning</translation>
    </message>
    <message>
        <source>Heure (UTC)</source>
        <translation>Time (UTC)</translation>
    </message>
    <message>
        <source>Champ</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>Limite</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>Niveau</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>&gt; %1</source>
        <translation>&gt; %1</translation>
    </message>
    <message>
        <source>&lt; %1</source>
        <translation>&lt; %1</translation>
    </message>
    <message>
        <source>active</source>
        <translation>active</translation>
    </message>
    <message>
        <source>terminée</source>
        <translation>cleared</translation>
    </message>
    <message>
        <source>%1, acquittée</source>
        <translation>%1, acknowledged</translation>
    </message>
    <message>
        <source>%1, acquittée par %2</source>
        <translation>%1, acknowledged by %2</translation>
    </message>
    <message numerus="yes">
        <source>%1 UTC, %2 : %3 = %4, %5 ; %n trame(s), %6</source>
        <translation>
            <numerusform>%1 UTC, %2: %3 = %4, %5; %n frame, %6</numerusform>
            <numerusform>%1 UTC, %2: %3 = %4, %5; %n frames, %6</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 UTC, %2 levée : %3 = %4 (%5)</source>
        <translation>%1 UTC, %2 raised: %3 = %4 (%5)</translation>
    </message>
    <message>
        <source>%1 UTC, %2 aggravée : %3 = %4 (%5)</source>
        <translation>%1 UTC, %2 worsened: %3 = %4 (%5)</translation>
    </message>
    <message>
        <source>%1 UTC, %2 terminée : %3, pire valeur %4</source>
        <translation>%1 UTC, %2 cleared: %3, worst value %4</translation>
    </message>
    <message>
        <source>%1 UTC, %2 acquittée par %3 : %4</source>
        <translation>%1 UTC, %2 acknowledged by %3: %4</translation>
    </message>
    <message>
        <source>Pire valeur</source>
        <translation>Worst value</translation>
    </message>
    <message>
        <source>Trames</source>
        <translation>Frames</translation>
    </message>
    <message>
        <source>État</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Entendue par</source>
        <translation>Heard by</translation>
    </message>
</context>
<context>
    <name>AlarmPanel</name>
    <message>
        <source>Alarmes à acquitter</source>
        <translation>Alarms to acknowledge</translation>
    </message>
    <message>
        <source>Ac&amp;quitter</source>
        <translation>Ac&amp;knowledge</translation>
    </message>
    <message>
        <source>Acquitter l&apos;alarme choisie</source>
        <translation>Acknowledge the chosen alarm</translation>
    </message>
    <message>
        <source>Tout acq&amp;uitter</source>
        <translation>Acknowl&amp;edge all</translation>
    </message>
    <message>
        <source>Acquitter toutes les alarmes</source>
        <translation>Acknowledge every alarm</translation>
    </message>
    <message>
        <source>&amp;Limites…</source>
        <translation>L&amp;imits…</translation>
    </message>
    <message>
        <source>Modifier les limites</source>
        <translation>Edit the limits</translation>
    </message>
    <message>
        <source>Notifier sur le &amp;bureau</source>
        <translation>Notify on the desktop</translation>
    </message>
    <message>
        <source>État du fichier de limites</source>
        <translation>Limits file state</translation>
    </message>
</context>
<context>
    <name>ArchiveFeed</name>
    <message>
        <source>Archive : ouverture…</source>
        <translation>Archive: opening…</translation>
    </message>
    <message>
        <source>Archive hors d&apos;atteinte (%1) ; nouvel essai</source>
        <translation>Archive out of reach (%1); trying again</translation>
    </message>
    <message>
        <source>En direct : notifications de l&apos;archive</source>
        <translation>Live: the archive&apos;s notices</translation>
    </message>
    <message>
        <source>En direct : archive relue toutes les %1 ms</source>
        <translation>Live: archive read every %1 ms</translation>
    </message>
    <message>
        <source>Notifications perdues (%1) : archive relue toutes les %2 ms</source>
        <translation>Notices lost (%1): archive read every %2 ms</translation>
    </message>
</context>
<context>
    <name>FilterBar</name>
    <message>
        <source>I&amp;ndicatif :</source>
        <translation>Callsi&amp;gn:</translation>
    </message>
    <message>
        <source>Filtrer par indicatif</source>
        <translation>Filter by callsign</translation>
    </message>
    <message>
        <source>tous</source>
        <translation>all</translation>
    </message>
    <message>
        <source>Un indicatif tel que le tableau le montre (F5ZQB-1), ou son début (F5Z)</source>
        <translation>A callsign as the table shows it (F5ZQB-1), or its start (F5Z)</translation>
    </message>
    <message>
        <source>É&amp;tat :</source>
        <translation>Stat&amp;us:</translation>
    </message>
    <message>
        <source>Filtrer par état</source>
        <translation>Filter by status</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>&amp;Du :</source>
        <translation>F&amp;rom:</translation>
    </message>
    <message>
        <source>Début de la période (UTC)</source>
        <translation>Start of the period (UTC)</translation>
    </message>
    <message>
        <source>aaaa-mm-jj hh:mm</source>
        <translation>yyyy-mm-dd hh:mm</translation>
    </message>
    <message>
        <source>au :</source>
        <translation>&amp;to:</translation>
    </message>
    <message>
        <source>Fin de la période (UTC)</source>
        <translation>End of the period (UTC)</translation>
    </message>
    <message>
        <source>Stati&amp;on :</source>
        <translation>Statio&amp;n:</translation>
    </message>
    <message>
        <source>Filtrer par station de réception</source>
        <translation>Filter by receiving station</translation>
    </message>
    <message>
        <source>toutes</source>
        <translation>all</translation>
    </message>
    <message>
        <source>Une date se lit aaaa-mm-jj, aaaa-mm-jj hh:mm ou aaaa-mm-jj hh:mm:ss (UTC).</source>
        <translation>A date reads yyyy-mm-dd, yyyy-mm-dd hh:mm or yyyy-mm-dd hh:mm:ss (UTC).</translation>
    </message>
    <message>
        <source>l&apos;indicatif %1</source>
        <translation>callsign %1</translation>
    </message>
    <message>
        <source>l&apos;état %1</source>
        <translation>status %1</translation>
    </message>
    <message>
        <source>la station %1</source>
        <translation>station %1</translation>
    </message>
    <message>
        <source>depuis %1</source>
        <translation>since %1</translation>
    </message>
    <message>
        <source>jusqu&apos;à %1</source>
        <translation>until %1</translation>
    </message>
    <message>
        <source>Mission :</source>
        <translation>Mission:</translation>
    </message>
    <message>
        <source>Filtrer par mission</source>
        <translation>Filter by mission</translation>
    </message>
    <message>
        <source>la mission %1</source>
        <translation>the mission %1</translation>
    </message>
</context>
<context>
    <name>FollowMode</name>
    <message numerus="yes">
        <source>▲ %n nouvelle(s) trame(s)</source>
        <translation>
            <numerusform>▲ %n new frame</numerusform>
            <numerusform>▲ %n new frames</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>▼ %n nouvelle(s) trame(s)</source>
        <translation>
            <numerusform>▼ %n new frame</numerusform>
            <numerusform>▼ %n new frames</numerusform>
        </translation>
    </message>
    <message>
        <source>Revenir à la dernière trame et la suivre</source>
        <translation>Back to the newest frame, and follow it</translation>
    </message>
</context>
<context>
    <name>ForwardDialog</name>
    <message>
        <source>Transfert de télémétrie</source>
        <translation>Telemetry forwarding</translation>
    </message>
    <message>
        <source>&amp;Transmettre chaque trame reçue aux serveurs de télémétrie</source>
        <translation>&amp;Forward each received frame to the telemetry servers</translation>
    </message>
    <message>
        <source>https://serveur.example/api/telemetry/ (une URL par ligne)</source>
        <translation>https://server.example/api/telemetry/ (one URL a line)</translation>
    </message>
    <message>
        <source>non donné</source>
        <translation>not given</translation>
    </message>
    <message>
        <source>F4ABC</source>
        <translation>F4ABC</translation>
    </message>
    <message>
        <source>48.8566,2.3522</source>
        <translation>48.8566,2.3522</translation>
    </message>
    <message>
        <source>sans limite</source>
        <translation>no limit</translation>
    </message>
    <message>
        <source> requêtes/s</source>
        <translation> requests/s</translation>
    </message>
    <message>
        <source>&amp;Serveurs :</source>
        <translation>Ser&amp;vers:</translation>
    </message>
    <message>
        <source>Numéro &amp;NORAD :</source>
        <translation>&amp;NORAD number:</translation>
    </message>
    <message>
        <source>&amp;Indicatif :</source>
        <translation>Call&amp;sign:</translation>
    </message>
    <message>
        <source>&amp;Position (lat,lon) :</source>
        <translation>&amp;Position (lat,lon):</translation>
    </message>
    <message>
        <source>&amp;Débit par serveur :</source>
        <translation>&amp;Rate per server:</translation>
    </message>
    <message>
        <source>« %1 » n&apos;est pas une position : latitude,longitude en degrés décimaux</source>
        <translation>&quot;%1&quot; is not a position: latitude,longitude in decimal degrees</translation>
    </message>
    <message>
        <source>Le transfert ne peut pas être activé : %1.</source>
        <translation>Forwarding cannot be turned on: %1.</translation>
    </message>
</context>
<context>
    <name>ForwardSettings</name>
    <message>
        <source>la position de la station manque</source>
        <translation>the station&apos;s position is missing</translation>
    </message>
    <message>
        <source>« %1 » n&apos;est pas une URL http:// ou https://</source>
        <translation>&quot;%1&quot; is not an http:// or https:// URL</translation>
    </message>
    <message>
        <source>l&apos;indicatif de la station manque</source>
        <translation>the station&apos;s callsign is missing</translation>
    </message>
    <message>
        <source>« %1 » n&apos;est pas un indicatif</source>
        <translation>&quot;%1&quot; is not a callsign</translation>
    </message>
    <message>
        <source>aucun serveur n&apos;est donné</source>
        <translation>no server is given</translation>
    </message>
    <message>
        <source>le numéro NORAD du satellite manque</source>
        <translation>the satellite&apos;s NORAD number is missing</translation>
    </message>
    <message>
        <source>le débit maximal est négatif</source>
        <translation>the highest rate is negative</translation>
    </message>
</context>
<context>
    <name>ForwardStatusWidget</name>
    <message>
        <source>Transfert : %1 en attente, %2 envoyée(s), %3 refusée(s)</source>
        <translation>Forwarding: %1 queued, %2 sent, %3 refused</translation>
    </message>
    <message>
        <source> — dernière erreur : %1</source>
        <translation> — last error: %1</translation>
    </message>
    <message>
        <source>File d&apos;attente : %1</source>
        <translation>Queue: %1</translation>
    </message>
    <message>
        <source>Transfert arrêté : %1</source>
        <translation>Forwarding stopped: %1</translation>
    </message>
    <message>
        <source> — serveur en attente : %1</source>
        <translation> — server held: %1</translation>
    </message>
</context>
<context>
    <name>FrameTableModel</name>
    <message>
        <source>sans objet</source>
        <translation>not applicable</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>Réception (UTC)</source>
        <translation>Received (UTC)</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>Expéditeur</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Destinataire</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>Chemin</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Date TM (UTC)</source>
        <translation>TM time (UTC)</translation>
    </message>
    <message>
        <source>État</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>%1 (cette station)</source>
        <translation>%1 (this station)</translation>
    </message>
    <message>
        <source>reçue par cette station</source>
        <translation>received by this station</translation>
    </message>
    <message>
        <source>reçue par une autre station</source>
        <translation>received by another station</translation>
    </message>
    <message>
        <source>…</source>
        <translation>…</translation>
    </message>
    <message>
        <source>Trie par indicatif, puis par SSID</source>
        <translation>Sorts by callsign, then by SSID</translation>
    </message>
    <message>
        <source>Trie par l&apos;état que la trame montre elle-même</source>
        <translation>Sorts by the status the frame itself shows</translation>
    </message>
    <message>
        <source>Trie toutes les trames par cette colonne</source>
        <translation>Sorts every frame by this column</translation>
    </message>
</context>
<context>
    <name>FrameView</name>
    <message>
        <source>Réception (UTC)</source>
        <translation>Received (UTC)</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>Expéditeur</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Destinataire</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>Chemin</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>Type de trame</source>
        <translation>Frame type</translation>
    </message>
    <message>
        <source>Date TM (UTC)</source>
        <translation>TM time (UTC)</translation>
    </message>
    <message>
        <source>État</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Octets</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>Rapport de l&apos;expérience</source>
        <translation>Experiment report</translation>
    </message>
    <message>
        <source>Octets de la trame en hexadécimal</source>
        <translation>Frame bytes in hexadecimal</translation>
    </message>
    <message>
        <source>inconnue</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>aucun</source>
        <translation>none</translation>
    </message>
    <message>
        <source>absente</source>
        <translation>absent</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>Entendue par</source>
        <translation>Heard by</translation>
    </message>
    <message numerus="yes">
        <source>%1 (%2, %n réception(s))</source>
        <translation>
            <numerusform>%1 (%2, %n reception)</numerusform>
            <numerusform>%1 (%2, %n receptions)</numerusform>
        </translation>
    </message>
    <message>
        <source>heure inconnue</source>
        <translation>time unknown</translation>
    </message>
    <message>
        <source>sans objet</source>
        <translation>not applicable</translation>
    </message>
</context>
<context>
    <name>Limits</name>
    <message>
        <source>ligne %1 : %2</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <source>[%1] : %2 doit être inférieur à %3</source>
        <translation>[%1]: %2 must be less than %3</translation>
    </message>
    <message>
        <source>« ] » manque à la fin de la section</source>
        <translation>“]” missing at the end of the section</translation>
    </message>
    <message>
        <source>%1 n&apos;est pas un champ mesuré</source>
        <translation>%1 is not a measured field</translation>
    </message>
    <message>
        <source>[%1] est déjà donné</source>
        <translation>[%1] is given twice</translation>
    </message>
    <message>
        <source>« clé = valeur » ou « [champ] » attendu</source>
        <translation>“key = value” or “[field]” expected</translation>
    </message>
    <message>
        <source>%1 avant toute section [champ]</source>
        <translation>%1 before any [field] section</translation>
    </message>
    <message>
        <source>[%1] : %2 est déjà donné</source>
        <translation>[%1]: %2 is given twice</translation>
    </message>
    <message>
        <source>[%1] : %2 n&apos;a pas de valeur</source>
        <translation>[%1]: %2 has no value</translation>
    </message>
    <message>
        <source>[%1] : %2 = « %3 » n&apos;est pas un nombre</source>
        <translation>[%1]: %2 = “%3” is not a number</translation>
    </message>
    <message>
        <source>%1 : %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1 : pas un fichier ordinaire</source>
        <translation>%1: not a regular file</translation>
    </message>
    <message>
        <source>[%1] : %2 = « %3 » n&apos;est pas un nombre de trames (1 ou plus)</source>
        <translation>[%1]: %2 = “%3” is not a number of frames (1 or more)</translation>
    </message>
    <message>
        <source>[defaults] : deadband_percent = « %1 » n&apos;est pas un nombre positif</source>
        <translation>[defaults]: deadband_percent = “%1” is not a positive number</translation>
    </message>
    <message>
        <source>[defaults] : clé inconnue %1 (deadband_percent, min_frames)</source>
        <translation>[defaults]: unknown key %1 (deadband_percent, min_frames)</translation>
    </message>
    <message>
        <source>[%1] : clé inconnue %2 (warn_low, warn_high, alarm_low, alarm_high, deadband, min_frames)</source>
        <translation>[%1]: unknown key %2 (warn_low, warn_high, alarm_low, alarm_high, deadband, min_frames)</translation>
    </message>
    <message>
        <source>[%1] : deadband ne peut être négatif</source>
        <translation>[%1]: deadband cannot be negative</translation>
    </message>
</context>
<context>
    <name>LimitsDialog</name>
    <message>
        <source>Limites des mesures</source>
        <translation>Measurement limits</translation>
    </message>
    <message>
        <source>Fichier : %1</source>
        <translation>File: %1</translation>
    </message>
    <message>
        <source>&amp;Limites (une section [champ] par mesure) :</source>
        <translation>&amp;Limits (one [field] section per measurement):</translation>
    </message>
    <message>
        <source>Texte du fichier de limites</source>
        <translation>Text of the limits file</translation>
    </message>
    <message>
        <source>Erreur du fichier de limites</source>
        <translation>Limits file error</translation>
    </message>
    <message>
        <source>Rien n&apos;a été appliqué : %1</source>
        <translation>Nothing was applied: %1</translation>
    </message>
    <message>
        <source>&amp;Mesures et limites appliquées :</source>
        <translation>&amp;Measurements and the limits applied:</translation>
    </message>
    <message>
        <source>Mesure</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>Unité</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Alerte</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Alarme</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>Bande morte</source>
        <translation>Deadband</translation>
    </message>
    <message>
        <source>Trames</source>
        <translation>Frames</translation>
    </message>
    <message>
        <source>%1 – %2</source>
        <translation>%1 – %2</translation>
    </message>
    <message>
        <source>&lt; %1</source>
        <translation>&lt; %1</translation>
    </message>
    <message>
        <source>&gt; %1</source>
        <translation>&gt; %1</translation>
    </message>
</context>
<context>
    <name>LiveSource</name>
    <message>
        <source>Non connecté à %1</source>
        <translation>Not connected to %1</translation>
    </message>
    <message>
        <source>Connexion à %1…</source>
        <translation>Connecting to %1…</translation>
    </message>
    <message>
        <source>Connecté à %1</source>
        <translation>Connected to %1</translation>
    </message>
    <message numerus="yes">
        <source>%1 : %2 ; nouvel essai dans %n s</source>
        <translation>
            <numerusform>%1: %2; connecting again in %n s</numerusform>
            <numerusform>%1: %2; connecting again in %n s</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MissionColumnProxy</name>
    <message>
        <source>Mission</source>
        <translation>Mission</translation>
    </message>
    <message>
        <source>Le satellite de la trame, selon son expéditeur</source>
        <translation>The frame's satellite, by its source</translation>
    </message>
    <message>
        <source>Le satellite de la trame, selon son expéditeur (une archive ne trie pas par mission)</source>
        <translation>The frame's satellite, by its source (an archive is not sorted by mission)</translation>
    </message>
</context>
<context>
    <name>MissionFrameView</name>
    <message>
        <source>Champ</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>Valeur</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Unité</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Champs de la mission</source>
        <translation>The mission's fields</translation>
    </message>
    <message>
        <source>Clé</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Arbre de la trame décodée</source>
        <translation>The decoded frame's tree</translation>
    </message>
    <message>
        <source>%1 (mission %2)</source>
        <translation>%1 (mission %2)</translation>
    </message>
    <message>
        <source>, NORAD %1</source>
        <translation>, NORAD %1</translation>
    </message>
    <message>
        <source> — erreur de lecture : %1</source>
        <translation> — parse error: %1</translation>
    </message>
    <message>
        <source>absent</source>
        <translation>absent</translation>
    </message>
    <message>
        <source>(trop profond)</source>
        <translation>(too deep)</translation>
    </message>
    <message>
        <source>(suite non montrée)</source>
        <translation>(the rest not shown)</translation>
    </message>
    <message>
        <source>erreur : %1</source>
        <translation>error: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n élément(s)</source>
        <translation>
            <numerusform>%n item</numerusform>
            <numerusform>%n items</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PassConsole</name>
    <message>
        <source>État de la carte</source>
        <translation>Board state</translation>
    </message>
    <message>
        <source>Alarmes</source>
        <translation>Alarms</translation>
    </message>
    <message>
        <source>Ce bureau n&apos;a pas de zone de notification.</source>
        <translation>This desktop has no notification area.</translation>
    </message>
    <message>
        <source>Fichier de limites refusé, aucune limite appliquée : %1</source>
        <translation>Limits file refused, no limit applied: %1</translation>
    </message>
    <message>
        <source>Aucune limite (%1)</source>
        <translation>No limits (%1)</translation>
    </message>
    <message numerus="yes">
        <source>%n champ(s) sous limites (%1)</source>
        <translation>
            <numerusform>%n field with limits (%1)</numerusform>
            <numerusform>%n fields with limits (%1)</numerusform>
        </translation>
    </message>
    <message>
        <source>Panneau d&apos;&amp;état</source>
        <translation>&amp;State panel</translation>
    </message>
    <message>
        <source>Ctrl+Shift+T</source>
        <translation>Ctrl+Shift+T</translation>
    </message>
    <message>
        <source>&amp;Alarmes</source>
        <translation>&amp;Alarms</translation>
    </message>
    <message>
        <source>Ctrl+Shift+A</source>
        <translation>Ctrl+Shift+A</translation>
    </message>
    <message>
        <source>&amp;Limites…</source>
        <translation>L&amp;imits…</translation>
    </message>
    <message>
        <source>Ctrl+Shift+L</source>
        <translation>Ctrl+Shift+L</translation>
    </message>
    <message>
        <source>Alarme</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>Alerte</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Aller au panneau d&apos;é&amp;tat</source>
        <translation>Go to the s&amp;tate panel</translation>
    </message>
    <message>
        <source>Aller aux ala&amp;rmes</source>
        <translation>Go to the alar&amp;ms</translation>
    </message>
</context>
<context>
    <name>PlotChartAxes</name>
    <message>
        <source>Temps (UTC)</source>
        <translation>Time (UTC)</translation>
    </message>
    <message>
        <source>Temps (UTC), %1</source>
        <translation>Time (UTC), %1</translation>
    </message>
</context>
<context>
    <name>PlotChoices</name>
    <message>
        <source>Températures</source>
        <translation>Temperatures</translation>
    </message>
    <message>
        <source>%1, expérience %2 : courants</source>
        <translation>%1, experiment %2: currents</translation>
    </message>
    <message>
        <source>%1, expérience %2 : tensions</source>
        <translation>%1, experiment %2: voltages</translation>
    </message>
    <message>
        <source>Capteur 1</source>
        <translation>Sensor 1</translation>
    </message>
    <message>
        <source>Capteur 2</source>
        <translation>Sensor 2</translation>
    </message>
    <message>
        <source>%1 moyenne</source>
        <translation>%1 mean</translation>
    </message>
    <message>
        <source>%1 écart type</source>
        <translation>%1 standard deviation</translation>
    </message>
    <message>
        <source>%1 exp. %2 %3</source>
        <translation>%1 exp. %2 %3</translation>
    </message>
    <message>
        <source>Champs choisis</source>
        <translation>Chosen fields</translation>
    </message>
    <message>
        <source>%1 : alarme basse</source>
        <translation>%1: low alarm</translation>
    </message>
    <message>
        <source>%1 : alerte basse</source>
        <translation>%1: low warning</translation>
    </message>
    <message>
        <source>%1 : alerte haute</source>
        <translation>%1: high warning</translation>
    </message>
    <message>
        <source>%1 : alarme haute</source>
        <translation>%1: high alarm</translation>
    </message>
</context>
<context>
    <name>PlotExporter</name>
    <message>
        <source>Quendal Station</source>
        <translation>Quendal Station</translation>
    </message>
    <message>
        <source>l&apos;image n&apos;a pas pu être écrite</source>
        <translation>the image could not be written</translation>
    </message>
</context>
<context>
    <name>PlotFieldPicker</name>
    <message>
        <source>C&amp;hamps…</source>
        <translation>Fields (&amp;Z)…</translation>
    </message>
    <message>
        <source>Choisir les champs du graphique</source>
        <translation>Choose the chart&apos;s fields</translation>
    </message>
    <message>
        <source>Jusqu&apos;à %1 champs, en deux unités au plus</source>
        <translation>Up to %1 fields, in two units at most</translation>
    </message>
    <message>
        <source>Températures</source>
        <translation>Temperatures</translation>
    </message>
    <message>
        <source>Aucun champ</source>
        <translation>No field</translation>
    </message>
</context>
<context>
    <name>PlotPanel</name>
    <message>
        <source>Gra&amp;phique :</source>
        <translation>&amp;Chart:</translation>
    </message>
    <message>
        <source>Graphique affiché</source>
        <translation>Chart shown</translation>
    </message>
    <message>
        <source>&amp;Vue entière</source>
        <translation>&amp;Whole range</translation>
    </message>
    <message>
        <source>Revenir à toute la période</source>
        <translation>Back to the whole time range</translation>
    </message>
    <message>
        <source>Molette : zoom ; glisser : zoom sur une période ; bouton du milieu ou flèches : déplacement</source>
        <translation>Wheel: zoom; drag: zoom on a time range; middle button or arrows: pan</translation>
    </message>
    <message>
        <source>Graphique des mesures</source>
        <translation>Measurement chart</translation>
    </message>
    <message>
        <source>Chargement…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>Aucune mesure sur cette période</source>
        <translation>No measurement in this period</translation>
    </message>
    <message>
        <source>&amp;Y auto</source>
        <translation>&amp;Y auto</translation>
    </message>
    <message>
        <source>Échelle verticale ajustée aux points affichés</source>
        <translation>Vertical scale fitted to the points shown</translation>
    </message>
    <message>
        <source>Après un zoom, l&apos;axe vertical s&apos;ajuste aux points affichés</source>
        <translation>After a zoom, the vertical axis fits the points shown</translation>
    </message>
    <message>
        <source>Aucun champ choisi : bouton « Champs… »</source>
        <translation>No field chosen: the “Fields…” button</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>&amp;Format :</source>
        <translation>&amp;Preset:</translation>
    </message>
    <message>
        <source>&amp;Largeur :</source>
        <translation>&amp;Width:</translation>
    </message>
    <message>
        <source>&amp;Hauteur :</source>
        <translation>&amp;Height:</translation>
    </message>
</context>
<context>
    <name>SourcePanel</name>
    <message>
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Source des trames</source>
        <translation>Frame source</translation>
    </message>
    <message>
        <source>Modem &amp;KISS TCP :</source>
        <translation>KISS TC&amp;P modem:</translation>
    </message>
    <message>
        <source>Hôte du modem KISS TCP</source>
        <translation>KISS TCP modem host</translation>
    </message>
    <message>
        <source>Port du modem KISS TCP</source>
        <translation>KISS TCP modem port</translation>
    </message>
    <message>
        <source>&amp;Connecter</source>
        <translation>C&amp;onnect</translation>
    </message>
    <message>
        <source>Se connecter au modem KISS TCP</source>
        <translation>Connect to the KISS TCP modem</translation>
    </message>
    <message>
        <source>TNC sé&amp;rie :</source>
        <translation>Seria&amp;l TNC:</translation>
    </message>
    <message>
        <source>Périphérique série du TNC</source>
        <translation>TNC serial device</translation>
    </message>
    <message>
        <source>Vitesse de la liaison série en bauds</source>
        <translation>Serial line speed in baud</translation>
    </message>
    <message>
        <source>Connecter</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Se connecter au TNC série</source>
        <translation>Connect to the serial TNC</translation>
    </message>
    <message>
        <source>Déconn&amp;ecter</source>
        <translation>&amp;Disconnect</translation>
    </message>
    <message>
        <source>Fermer la liaison KISS</source>
        <translation>Close the KISS link</translation>
    </message>
    <message>
        <source>État de la liaison</source>
        <translation>Link state</translation>
    </message>
</context>
<context>
    <name>StatePanel</name>
    <message>
        <source>Âge de la dernière trame</source>
        <translation>Age of the last frame</translation>
    </message>
    <message>
        <source>Trames de la dernière minute</source>
        <translation>Frames of the last minute</translation>
    </message>
    <message>
        <source>Trames du passage</source>
        <translation>Frames of the pass</translation>
    </message>
    <message>
        <source>État de la liaison</source>
        <translation>Link state</translation>
    </message>
    <message>
        <source>Dernières valeurs mesurées</source>
        <translation>Latest measured values</translation>
    </message>
    <message>
        <source>Liaison : %1</source>
        <translation>Link: %1</translation>
    </message>
    <message>
        <source>—</source>
        <translation>—</translation>
    </message>
    <message>
        <source>Dernière trame : aucune</source>
        <translation>Last frame: none</translation>
    </message>
    <message>
        <source>Passage : aucune trame</source>
        <translation>Pass: no frame</translation>
    </message>
    <message>
        <source>Dernière trame : il y a %1</source>
        <translation>Last frame: %1 ago</translation>
    </message>
    <message numerus="yes">
        <source>Passage en cours : %n trame(s)</source>
        <translation>
            <numerusform>Pass under way: %n frame</numerusform>
            <numerusform>Pass under way: %n frames</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Passage terminé : %n trame(s)</source>
        <translation>
            <numerusform>Pass ended: %n frame</numerusform>
            <numerusform>Pass ended: %n frames</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n trame(s) par minute</source>
        <translation>
            <numerusform>%n frame per minute</numerusform>
            <numerusform>%n frames per minute</numerusform>
        </translation>
    </message>
    <message>
        <source>Toutes les stations</source>
        <translation>All stations</translation>
    </message>
    <message>
        <source>Trames de :</source>
        <translation>Frames of:</translation>
    </message>
</context>
<context>
    <name>StatePanelModel</name>
    <message>
        <source>Température %1</source>
        <translation>Temperature %1</translation>
    </message>
    <message>
        <source>alerte</source>
        <translation>warning</translation>
    </message>
    <message>
        <source>alarme</source>
        <translation>alarm</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 j %2 h</source>
        <translation>%1 d %2 h</translation>
    </message>
    <message>
        <source>%1 : aucune valeur</source>
        <translation>%1: no value</translation>
    </message>
    <message>
        <source>, %1</source>
        <translation>, %1</translation>
    </message>
    <message>
        <source>—</source>
        <translation>—</translation>
    </message>
    <message>
        <source>Mesure</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>Valeur</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Unité</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>Âge</source>
        <translation>Age</translation>
    </message>
    <message>
        <source>%1 : %2, il y a %3</source>
        <translation>%1: %2, %3 ago</translation>
    </message>
    <message>
        <source>, entendue par %1</source>
        <translation>, heard by %1</translation>
    </message>
    <message>
        <source>Entendue par</source>
        <translation>Heard by</translation>
    </message>
</context>
<context>
    <name>StationActivityModel</name>
    <message>
        <source>Cette station</source>
        <translation>This station</translation>
    </message>
    <message>
        <source>Une autre station</source>
        <translation>Another station</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>Trames du passage</source>
        <translation>Frames this pass</translation>
    </message>
    <message>
        <source>Dernière trame il y a</source>
        <translation>Last frame, age</translation>
    </message>
    <message>
        <source>Stations</source>
        <translation>Stations</translation>
    </message>
</context>
<context>
    <name>StationExports</name>
    <message>
        <source>Exporter en JSON lines</source>
        <translation>Export as JSON lines</translation>
    </message>
    <message>
        <source>Exporter en CSV</source>
        <translation>Export as CSV</translation>
    </message>
    <message>
        <source>Aucune trame sélectionnée.</source>
        <translation>No frame selected.</translation>
    </message>
    <message>
        <source>JSON lines (*.jsonl)</source>
        <translation>JSON lines (*.jsonl)</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>%1 n&apos;a pas pu être écrit : %2</source>
        <translation>%1 could not be written: %2</translation>
    </message>
    <message numerus="yes">
        <source>%n trame(s) exportée(s) dans %1</source>
        <translation>
            <numerusform>%n frame exported to %1</numerusform>
            <numerusform>%n frames exported to %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Journal XML</source>
        <translation>XML journal</translation>
    </message>
    <message>
        <source>Journaux XML (*.xml)</source>
        <translation>XML journals (*.xml)</translation>
    </message>
    <message>
        <source>Le journal %1 n&apos;a pas pu être écrit : %2</source>
        <translation>The journal %1 could not be written: %2</translation>
    </message>
    <message>
        <source>Journal enregistré : %1</source>
        <translation>Journal saved: %1</translation>
    </message>
    <message>
        <source>Exporter le graphique en SVG</source>
        <translation>Export the chart as SVG</translation>
    </message>
    <message>
        <source>Exporter le graphique en PNG</source>
        <translation>Export the chart as PNG</translation>
    </message>
    <message>
        <source>Images SVG (*.svg)</source>
        <translation>SVG images (*.svg)</translation>
    </message>
    <message>
        <source>Images PNG (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>Graphique enregistré : %1</source>
        <translation>Chart saved: %1</translation>
    </message>
    <message>
        <source>Export du graphique vers %1…</source>
        <translation>Exporting the chart to %1…</translation>
    </message>
    <message>
        <source>graphique</source>
        <translation>chart</translation>
    </message>
</context>
<context>
    <name>StationForwarding</name>
    <message>
        <source>en attente de l&apos;archive</source>
        <translation>waiting for the archive</translation>
    </message>
</context>
<context>
    <name>StationStatus</name>
    <message>
        <source>État de la connexion</source>
        <translation>Connection state</translation>
    </message>
    <message>
        <source>Trames reçues</source>
        <translation>Frames received</translation>
    </message>
    <message>
        <source>Dernière trame</source>
        <translation>Last frame</translation>
    </message>
    <message>
        <source>Suivi de l&apos;archive</source>
        <translation>Following the archive</translation>
    </message>
    <message>
        <source>heure inconnue</source>
        <translation>unknown time</translation>
    </message>
    <message>
        <source>Dernière trame : %1 de %2 (%3)</source>
        <translation>Last frame: %1 from %2 (%3)</translation>
    </message>
    <message>
        <source>Dernière trame : %1 de %2</source>
        <translation>Last frame: %1 from %2</translation>
    </message>
    <message numerus="yes">
        <source>%n trame(s) reçue(s)</source>
        <translation>
            <numerusform>%n frame received</numerusform>
            <numerusform>%n frames received</numerusform>
        </translation>
    </message>
    <message>
        <source>décompte en cours…</source>
        <translation>counting…</translation>
    </message>
    <message numerus="yes">
        <source>%n affichée(s)</source>
        <translation>
            <numerusform>%n shown</numerusform>
            <numerusform>%n shown</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>StationWindow</name>
    <message>
        <source>Quendal Station</source>
        <translation>Quendal Station</translation>
    </message>
    <message>
        <source>Archive rouverte : %1</source>
        <translation>Archive opened again: %1</translation>
    </message>
    <message>
        <source>Trames reçues</source>
        <translation>Frames received</translation>
    </message>
    <message>
        <source>Trame et graphiques</source>
        <translation>Frame and charts</translation>
    </message>
    <message>
        <source>Trame sélectionnée</source>
        <translation>Selected frame</translation>
    </message>
    <message>
        <source>Graphiques</source>
        <translation>Charts</translation>
    </message>
    <message>
        <source>Tra&amp;me</source>
        <translation>Fra&amp;me</translation>
    </message>
    <message>
        <source>&amp;Graphiques</source>
        <translation>Ch&amp;arts</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>Non connecté</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>&amp;Déconnecter</source>
        <translation>&amp;Disconnect</translation>
    </message>
    <message>
        <source>&amp;Fichier</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Ouvrir une capture…</source>
        <translation>&amp;Open a capture…</translation>
    </message>
    <message>
        <source>Ouvrir une capture</source>
        <translation>Open a capture</translation>
    </message>
    <message>
        <source>Captures (*.kiss *.txt *.hex *.log);;Tous (*)</source>
        <translation>Captures (*.kiss *.txt *.hex *.log);;All (*)</translation>
    </message>
    <message>
        <source>Ouvrir une &amp;archive…</source>
        <translation>Open an &amp;archive…</translation>
    </message>
    <message>
        <source>Ctrl+Shift+O</source>
        <translation>Ctrl+Shift+O</translation>
    </message>
    <message>
        <source>Ouvrir une archive</source>
        <translation>Open an archive</translation>
    </message>
    <message>
        <source>Archives SQLite (*.sqlite *.db);;Tous (*)</source>
        <translation>SQLite archives (*.sqlite *.db);;All (*)</translation>
    </message>
    <message>
        <source>Ctrl+L</source>
        <translation>Ctrl+L</translation>
    </message>
    <message>
        <source>Exporter la sélection en &amp;CSV…</source>
        <translation>Export the selection as &amp;CSV…</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>Exporter la sélection en &amp;JSON lines…</source>
        <translation>Export the selection as &amp;JSON lines…</translation>
    </message>
    <message>
        <source>Ctrl+Shift+E</source>
        <translation>Ctrl+Shift+E</translation>
    </message>
    <message>
        <source>Enregistrer le journal &amp;XML…</source>
        <translation>Save the &amp;XML journal…</translation>
    </message>
    <message>
        <source>Ctrl+J</source>
        <translation>Ctrl+J</translation>
    </message>
    <message>
        <source>Exporter le graphique en &amp;PNG…</source>
        <translation>Export the chart as &amp;PNG…</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>Exporter le graphique en S&amp;VG…</source>
        <translation>Export the chart as S&amp;VG…</translation>
    </message>
    <message>
        <source>Ctrl+Shift+P</source>
        <translation>Ctrl+Shift+P</translation>
    </message>
    <message>
        <source>&amp;Quitter</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>&amp;Source</source>
        <translation>&amp;Source</translation>
    </message>
    <message>
        <source>Se connecter au modem KISS &amp;TCP</source>
        <translation>Connect to the KISS &amp;TCP modem</translation>
    </message>
    <message>
        <source>Ctrl+K</source>
        <translation>Ctrl+K</translation>
    </message>
    <message>
        <source>Se connecter au TNC &amp;série</source>
        <translation>Connect to the &amp;serial TNC</translation>
    </message>
    <message>
        <source>Ctrl+Shift+K</source>
        <translation>Ctrl+Shift+K</translation>
    </message>
    <message>
        <source>Ctrl+D</source>
        <translation>Ctrl+D</translation>
    </message>
    <message>
        <source>&amp;Affichage</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>&amp;Filtrer…</source>
        <translation>&amp;Filter…</translation>
    </message>
    <message>
        <source>Graphique : vue &amp;entière</source>
        <translation>Chart: &amp;whole range</translation>
    </message>
    <message>
        <source>Ctrl+0</source>
        <translation>Ctrl+0</translation>
    </message>
    <message>
        <source>A&amp;ide</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>À &amp;propos</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>Réception, rapports et graphiques des trames de télémesure.</source>
        <translation>Reception, reports and charts of telemetry frames.</translation>
    </message>
    <message>
        <source>%1 — Quendal Station</source>
        <translation>%1 — Quendal Station</translation>
    </message>
    <message>
        <source>%1 n&apos;a pas pu être lu : %2</source>
        <translation>%1 could not be read: %2</translation>
    </message>
    <message numerus="yes">
        <source>%1 : %n trame(s)</source>
        <translation>
            <numerusform>%1: %n frame</numerusform>
            <numerusform>%1: %n frames</numerusform>
        </translation>
    </message>
    <message>
        <source>L&apos;archive %1 n&apos;a pas pu être ouverte : %2</source>
        <translation>The archive %1 could not be opened: %2</translation>
    </message>
    <message>
        <source>Archive : %1</source>
        <translation>Archive: %1</translation>
    </message>
    <message>
        <source>Graphique : %1</source>
        <translation>Chart: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n trame(s) reçue(s) n&apos;ont pas pu être écrites dans l&apos;archive %1 : %2</source>
        <translation>
            <numerusform>%n frame received could not be written to the archive %1: %2</numerusform>
            <numerusform>%n frames received could not be written to the archive %1: %2</numerusform>
        </translation>
    </message>
    <message>
        <source>Connexion</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Cette version ne sait pas lire une liaison KISS.</source>
        <translation>This build cannot read a KISS link.</translation>
    </message>
    <message>
        <source>&amp;Revenir à l&apos;archive de la station</source>
        <translation>&amp;Back to the station&apos;s archive</translation>
    </message>
    <message>
        <source>T&amp;ransfert de télémétrie…</source>
        <translation>Telemetry &amp;forwarding…</translation>
    </message>
    <message>
        <source>Aucune trame.</source>
        <translation>No frame.</translation>
    </message>
    <message>
        <source>Aucune trame ne correspond à %1.</source>
        <translation>No frame matches %1.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Réception, rapports et graphiques des trames.</source>
        <translation>Reception, reports and charts of frames.</translation>
    </message>
    <message>
        <source>Modem KISS TCP à joindre (port 8001 par défaut).</source>
        <translation>KISS TCP modem to connect to (port 8001 unless given).</translation>
    </message>
    <message>
        <source>TNC KISS série à lire (9600 bauds par défaut).</source>
        <translation>Serial KISS TNC to read (9600 baud unless given).</translation>
    </message>
    <message>
        <source>Capture à ouvrir.</source>
        <translation>Capture to open.</translation>
    </message>
    <message>
        <source>Archive des trames (fichier SQLite ou URL PostgreSQL).</source>
        <translation>Frame archive (SQLite file or PostgreSQL URL).</translation>
    </message>
    <message>
        <source>Archive par défaut (sans --archive) :</source>
        <translation>Default archive (without --archive):</translation>
    </message>
    <message>
        <source>Un mot de passe dans l&apos;URL PostgreSQL se voit dans la liste des processus :
PGPASSWORD ou ~/.pgpass l&apos;en garde.</source>
        <translation>A password in the PostgreSQL URL shows in the process list:
PGPASSWORD or ~/.pgpass keeps it out.</translation>
    </message>
    <message>
        <source>Nom de la station.</source>
        <translation>Station name.</translation>
    </message>
    <message>
        <source>Transmettre chaque trame reçue au serveur de télémétrie &lt;url&gt; (répétable), avec --norad, --callsign et --position ; pour cette exécution, à la place des serveurs des réglages.</source>
        <translation>Forward each received frame to the telemetry server &lt;url&gt; (repeatable), with --norad, --callsign and --position; for this run, instead of the servers of the settings.</translation>
    </message>
    <message>
        <source>Avec --forward : numéro NORAD du satellite.</source>
        <translation>With --forward: the satellite&apos;s NORAD number.</translation>
    </message>
    <message>
        <source>Avec --forward : indicatif de la station.</source>
        <translation>With --forward: the station&apos;s callsign.</translation>
    </message>
    <message>
        <source>Avec --forward : position de la station en degrés décimaux, nord et est positifs : 48.8566,2.3522.</source>
        <translation>With --forward: the station&apos;s position in decimal degrees, north and east positive: 48.8566,2.3522.</translation>
    </message>
    <message>
        <source>Avec --forward : au plus &lt;number&gt; requêtes par seconde à chaque serveur (20 par défaut ; 0 : sans limite).</source>
        <translation>With --forward: at most &lt;number&gt; requests a second to each server (20 by default; 0: no limit).</translation>
    </message>
    <message>
        <source>auto (par défaut) : décoder aussi les trames des satellites dont une mission (.ksy) des dossiers de missions revendique l'expéditeur ; none : seulement la carte.</source>
        <translation>auto (the default): also decode the frames of the satellites whose mission (.ksy) in the mission folders claims their source; none: only the board.</translation>
    </message>
</context>
</TS>
