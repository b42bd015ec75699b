<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="fr">
<context>
    <name>FrameTableModel</name>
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
</context>
<context>
    <name>PlotPanel</name>
    <message>
        <source>Températures</source>
        <translation>Temperatures</translation>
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
        <source>%1, expérience %2 : courants</source>
        <translation>%1, experiment %2: currents</translation>
    </message>
    <message>
        <source>%1, expérience %2 : tensions</source>
        <translation>%1, experiment %2: voltages</translation>
    </message>
    <message>
        <source>&amp;Graphique :</source>
        <translation>&amp;Chart:</translation>
    </message>
    <message>
        <source>Graphique affiché</source>
        <translation>Chart shown</translation>
    </message>
    <message>
        <source>Vue &amp;entière</source>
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
        <source>l&apos;image n&apos;a pas pu être écrite</source>
        <translation>the image could not be written</translation>
    </message>
    <message>
        <source>Temps (UTC)</source>
        <translation>Time (UTC)</translation>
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
    <message>
        <source>Chargement…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>Aucune mesure sur cette période</source>
        <translation>No measurement in this period</translation>
    </message>
    <message>
        <source>Temps (UTC), %1</source>
        <translation>Time (UTC), %1</translation>
    </message>
    <message>
        <source>Quendal Station</source>
        <translation>Quendal Station</translation>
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
    <name>StationWindow</name>
    <message>
        <source>Quendal Station</source>
        <translation>Quendal Station</translation>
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
        <source>&amp;Trame</source>
        <translation>&amp;Frame</translation>
    </message>
    <message>
        <source>&amp;Graphiques</source>
        <translation>&amp;Charts</translation>
    </message>
    <message>
        <source>État de la connexion</source>
        <translation>Connection state</translation>
    </message>
    <message>
        <source>Dernière trame</source>
        <translation>Last frame</translation>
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
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Source des trames</source>
        <translation>Frame source</translation>
    </message>
    <message>
        <source>Modem KISS &amp;TCP :</source>
        <translation>KISS &amp;TCP modem:</translation>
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
        <translation>&amp;Connect</translation>
    </message>
    <message>
        <source>Se connecter au modem KISS TCP</source>
        <translation>Connect to the KISS TCP modem</translation>
    </message>
    <message>
        <source>TNC &amp;série :</source>
        <translation>&amp;Serial TNC:</translation>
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
        <source>C&amp;onnecter</source>
        <translation>C&amp;onnect</translation>
    </message>
    <message>
        <source>Se connecter au TNC série</source>
        <translation>Connect to the serial TNC</translation>
    </message>
    <message>
        <source>&amp;Déconnecter</source>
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
    <message>
        <source>&amp;Indicatif :</source>
        <translation>Call&amp;sign:</translation>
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
        <translation>Start of the time range (UTC)</translation>
    </message>
    <message>
        <source>aaaa-mm-jj hh:mm</source>
        <translation>yyyy-mm-dd hh:mm</translation>
    </message>
    <message>
        <source>&amp;au :</source>
        <translation>&amp;to:</translation>
    </message>
    <message>
        <source>Fin de la période (UTC)</source>
        <translation>End of the time range (UTC)</translation>
    </message>
    <message>
        <source>&amp;Filtrer</source>
        <translation>&amp;Filter</translation>
    </message>
    <message>
        <source>Appliquer le filtre</source>
        <translation>Apply the filter</translation>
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
        <source>Trames de la &amp;station</source>
        <translation>&amp;Station frames</translation>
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
        <source>Enregistrer le &amp;journal XML…</source>
        <translation>Save the XML &amp;journal…</translation>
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
        <source>Dernière trame : %1 de %2</source>
        <translation>Last frame: %1 from %2</translation>
    </message>
    <message>
        <source>heure inconnue</source>
        <translation>unknown time</translation>
    </message>
    <message>
        <source>Filtrer</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Une date se lit aaaa-mm-jj, aaaa-mm-jj hh:mm ou aaaa-mm-jj hh:mm:ss (UTC).</source>
        <translation>A date reads yyyy-mm-dd, yyyy-mm-dd hh:mm or yyyy-mm-dd hh:mm:ss (UTC).</translation>
    </message>
    <message>
        <source>Graphique : %1</source>
        <translation>Chart: %1</translation>
    </message>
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
    <message numerus="yes">
        <source>%n trame(s) reçue(s) n&apos;ont pas pu être écrites dans l&apos;archive %1 : %2</source>
        <translation>
            <numerusform>%n frame received could not be written to the archive %1: %2</numerusform>
            <numerusform>%n frames received could not be written to the archive %1: %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n trame(s) reçue(s)</source>
        <translation>
            <numerusform>%n frame received</numerusform>
            <numerusform>%n frames received</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n affichée(s)</source>
        <translation>
            <numerusform>%n shown</numerusform>
            <numerusform>%n shown</numerusform>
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
        <source>décompte en cours…</source>
        <translation>counting…</translation>
    </message>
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
</context>
</TS>
