<?xml version="1.0" ?>
<Version FileVersion="1" />
<SceneObject DependenyUID="A"><Source UID="B" /></SceneObject>
<SceneObject DependenyUID="B"><Source UID="A" /></SceneObject>
<SceneObject DependenyUID="C"><Source UID="nowhere" /></SceneObject>
<SceneObject DependenyUID="C"><Source UID="C" /></SceneObject>
<SceneObject DependenyUID="D" />
<SceneObject><Source UID="D" /><Source UID="D" /></SceneObject>
