-- 
%U@%D - posted from the Example BBS news door
